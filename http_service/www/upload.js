// Sends the chosen files one after another, each as one multipart form post,
// and shows each file's progress and the server's answer.
(function () {
  var input = document.getElementById('files');
  var list = document.getElementById('list');
  var status = document.getElementById('status');
  // The server's refusal codes, each shown with its reason.
  var refusals = {
    '25603': '剩余空间不足！',
    '25604': '设备上已有同名文件',
    '25605': '文件名不可用',
    '25607': '设备上有同名文件未传完，大小不同'
  };

  function row(file) {
    var item = document.createElement('li');
    var bar = document.createElement('progress');
    bar.max = file.size || 1;
    bar.value = 0;
    var label = document.createElement('span');
    label.textContent = file.name;
    item.appendChild(bar);
    item.appendChild(label);
    list.appendChild(item);
    return { item: item, bar: bar, label: label };
  }

  function send(files, index, failures) {
    if (index >= files.length) {
      status.textContent = failures ? 'Finished with ' + failures + ' failed' : 'All ' + files.length + ' sent';
      status.setAttribute('data-done', String(files.length));
      return;
    }
    var file = files[index];
    var view = row(file);
    var form = new FormData();
    form.append('file', file, file.name);
    var request = new XMLHttpRequest();
    request.open('POST', '/upload');
    request.upload.onprogress = function (event) {
      if (event.lengthComputable) {
        view.bar.max = event.total;
        view.bar.value = event.loaded;
      }
    };
    request.onload = function () {
      if (request.status === 200) {
        view.bar.value = view.bar.max;
        view.label.textContent = file.name + ': sent';
        send(files, index + 1, failures);
        return;
      }
      var code = request.responseText.split(',')[0].trim();
      view.item.className = 'failed';
      view.label.textContent = file.name + ': ' +
          (refusals[code] ? code + ' ' + refusals[code] : 'failed (' + request.status + ')');
      send(files, index + 1, failures + 1);
    };
    request.onerror = function () {
      view.item.className = 'failed';
      view.label.textContent = file.name + ': connection lost';
      send(files, index + 1, failures + 1);
    };
    status.textContent = 'Sending ' + (index + 1) + ' of ' + files.length;
    request.send(form);
  }

  document.getElementById('send').onclick = function () {
    var files = Array.prototype.slice.call(input.files);
    if (!files.length) {
      status.textContent = 'Choose a file first';
      return;
    }
    status.removeAttribute('data-done');
    send(files, 0, 0);
  };
})();
