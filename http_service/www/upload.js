// Sends the chosen files one after another, each as one multipart form post,
// and shows each file's progress and the server's answer.
(function () {
  var input = document.getElementById('files');
  var list = document.getElementById('list');
  var status = document.getElementById('status');
  var refusals = {
    '25603': 'not enough free space on the device',
    '25604': 'a file of that name is already on the device',
    '25605': 'the file name cannot be used',
    '25607': 'a shorter file of that name is already on the device'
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
      view.label.textContent = file.name + ': ' + (refusals[code] || 'failed (' + request.status + ')');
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
