/*
 * Runs an FTP server for tests as a child Python process, driven by a script that start() writes
 * into a fresh temporary folder. Parent and child share nothing but files in that folder: the
 * child reports its port and logs the commands it receives, and the parent creates a release file
 * to let a held transfer go on. start() returns true only once the port accepts connections.
 * stop() ends the child and deletes the folder, so commands() has to be read before it.
 */
#include "support/ftp_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace test_support {
namespace {

const char* kPython = "/usr/bin/python3";  // the system interpreter with the Debian package

// The server script; its arguments follow it on the command line.
const char* kScript = R"PY(
import os
import sys
import time
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer

(port, root, user, password, refuse_rest, masquerade, log_path, pasv_from, pasv_to, rate, hold_after,
 release_path) = sys.argv[1:13]
log = open(log_path, "a", buffering=1)

class Handler(FTPHandler):
    def on_connect(self):
        if refuse_rest == "1":
            self.proto_cmds = {k: v for k, v in FTPHandler.proto_cmds.items() if k != "REST"}

    def pre_process_command(self, line, cmd, arg):
        log.write(line + "\n")
        if refuse_rest == "1" and cmd == "REST":
            self.respond("502 Command not implemented.")
            return
        FTPHandler.pre_process_command(self, line, cmd, arg)

authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm="elradfmwMT")
authorizer.add_anonymous(root)
Handler.authorizer = authorizer
Handler.passive_ports = range(int(pasv_from), int(pasv_to))
if masquerade:
    Handler.masquerade_address = masquerade
if int(rate) > 0:
    class Throttled(ThrottledDTPHandler):
        write_limit = int(rate)
    Handler.dtp_handler = Throttled
if int(hold_after) > 0:
    # Once the data connections together have sent hold_after bytes, the
    # whole server stands still until the release file appears.
    sent = [0]
    class Held(Handler.dtp_handler):
        def send(self, data):
            count = super().send(data)
            sent[0] += count
            while sent[0] >= int(hold_after) and not os.path.exists(release_path):
                time.sleep(0.02)
            return count
    Handler.dtp_handler = Held
# Port 0: the system picks a free port, written where the test waits for it,
# so that no two servers ever share a port.
server = FTPServer(("127.0.0.1", 0), Handler)
with open(port + ".tmp", "w") as out:
    out.write(str(server.socket.getsockname()[1]))
import os
os.rename(port + ".tmp", port)
server.serve_forever()
)PY";

// mkdtemp replaces the six X in place, so it needs the string's own writable buffer. An empty
// result means that no folder could be made.
std::string temp_dir(const std::string& tag) {
    std::string pattern = "/tmp/vod_" + tag + "_XXXXXX";
    char* made = mkdtemp(&pattern[0]);
    return made ? std::string(made) : std::string();
}

// Binding to port 0 lets the system choose, and getsockname tells which port it was. The socket is
// closed again, so the number is a good guess and not a reservation; 0 means the bind failed.
int pick_port() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    close(fd);
    return port;
}

// A bare connection that is closed at once. It sends no command, so the probe leaves no line in
// the log that commands() returns.
bool accepts(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

}  // namespace

// Asks the same interpreter that start() launches, since another Python on the machine may have
// other packages. The import's exit status is the answer and its output is thrown away.
bool have_pyftpdlib() {
    std::string command = std::string(kPython) + " -c 'import pyftpdlib' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

bool FtpServer::start(const FtpOptions& options) {
    // A second start() first ends the earlier server and drops its folder, so no port file, log or
    // release file carries over.
    stop();
    options_ = options;
    dir_ = temp_dir("ftp");
    if (dir_.empty()) {
        error_ = "no temporary directory";
        return false;
    }
    root_ = options.root;
    // Without a root from the caller the served folder lies inside dir_ and disappears with it in
    // stop(). A root from the caller is used where it is.
    if (root_.empty()) {
        root_ = dir_ + "/root";
        mkdir(root_.c_str(), 0755);
    }
    std::string script = dir_ + "/server.py";
    log_ = dir_ + "/commands.log";
    {
        std::ofstream out(script);
        out << kScript;
    }
    // Creates the log empty, so that it exists before the first command; the script only appends
    // to it.
    std::ofstream(log_).close();
    // Passive ports: a range of 32 above a port that was free a moment ago.
    int pasv = pick_port();
    // The range must end below 65536, hence the limit. The fallback spreads processes by their id:
    // 123456 gives 40000 + 3456 = 43456.
    if (pasv == 0 || pasv > 65000) pasv = 40000 + static_cast<int>(getpid() % 20000);
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::string port_file = dir_ + "/port";
        // A port file left by a failed attempt would be taken for the new server's and send the
        // probe to a dead port.
        unlink(port_file.c_str());
        port_ = 0;
        // The script's first argument is this path and not a number. The script writes the port
        // under a temporary name and renames it, so a reader finds either no file or the whole
        // number.
        std::string port_text = port_file, from = std::to_string(pasv), to = std::to_string(pasv + 32),
                    rate = std::to_string(options.rate_limit), hold = std::to_string(options.hold_after),
                    release = release_file();
        pid_ = fork();
        if (pid_ == 0) {
            int out = open((dir_ + "/server.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (out >= 0) {
                dup2(out, 1);
                dup2(out, 2);
            }
            // The order has to match the list the script unpacks from sys.argv[1:13]; a new option
            // must be added at the same place in both.
            execl(kPython, kPython, script.c_str(), port_text.c_str(), root_.c_str(), options.user.c_str(),
                  options.password.c_str(), options.refuse_rest ? "1" : "0", options.masquerade.c_str(),
                  log_.c_str(), from.c_str(), to.c_str(), rate.c_str(), hold.c_str(), release.c_str(),
                  static_cast<char*>(nullptr));
            // Reached only when execl fails. _exit ends the child without running the exit
            // handlers or flushing the buffers it copied from the test process.
            _exit(127);
        }
        if (pid_ < 0) {
            error_ = "fork failed";
            pid_ = -1;
            return false;
        }
        for (int i = 0; i < 200; ++i) {  // up to 20 s on a loaded machine
            if (port_ == 0) {
                std::ifstream in(port_file);
                in >> port_;
                // While the file is absent the read fails, and the zero makes the next round try
                // again.
                if (!in) port_ = 0;
            }
            if (port_ != 0 && accepts(port_)) return true;
            int status = 0;
            // The child has ended by itself. It is reaped here and its id forgotten, so the kill
            // below cannot hit a process that later got the same number, and the next attempt
            // begins at once.
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // Still running after the whole wait: it is killed and reaped before another attempt
        // starts in the same folder.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    error_ = "the FTP server did not start";
    return false;
}

void FtpServer::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        // Polls for up to 5 s, 50 times 100 ms, and reaps the child as soon as it has ended.
        for (int i = 0; i < 50 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Zero means the child is still running. If the loop has already reaped it, waitpid
        // returns -1 and the harder signal is skipped.
        if (waitpid(pid_, &status, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
    }
    // With the id reset and dir_ cleared below, another stop() finds nothing to do.
    pid_ = -1;
    if (!dir_.empty()) {
        std::string command = "rm -rf '" + dir_ + "'";
        if (std::system(command.c_str()) != 0) error_ = "could not remove " + dir_;
    }
    dir_.clear();
}

// The path is appended as it stands and so has to begin with a slash. Without the user the client
// logs in anonymously, which the script allows on the same root.
std::string FtpServer::url(const std::string& path, bool with_user) const {
    std::string auth = with_user ? options_.user + ":" + options_.password + "@" : std::string();
    return "ftp://" + auth + "127.0.0.1:" + std::to_string(port_) + path;
}

std::string FtpServer::release_file() const { return dir_ + "/release"; }

// A held server looks for this file every 20 ms. Once it exists, later sends pass as well, so one
// call ends the hold for good. After stop() there is no folder and nothing happens.
void FtpServer::release() {
    if (!dir_.empty()) std::ofstream(release_file()).close();
}

// Gives the log as it is at this moment, one line per command in the order received, or an empty
// string when the file cannot be opened.
std::string FtpServer::commands() const {
    std::ifstream in(log_);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

}  // namespace test_support
