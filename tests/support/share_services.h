// ShareServices: a loopback stand-in of the sharing services for the share
// screens' tests, one thread on 127.0.0.1 and a free port, serving
//   GET  /<service>/authorize   the sign-in page: one link "授权" to the
//                               redirect address with a code and the state
//                               (with refuseSignIn, error=access_denied)
//   POST /<service>/token       the code's exchange: a JSON token reply
//   POST /<service>/post        a text post: {"id":..} or, with refusePost,
//                               status 400 and {"error_code":20019}
//   POST /wechat/send           the chat app's bridge: answers the opening
//                               address "<appid>://resp?errcode=<errorCode>"
//                               (or wechatAnswer when set)
// for the services "sina" and "tencent", and keeps a log of every request.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

struct ShareRequest {
    std::string method;
    std::string path;                           // without the query
    std::map<std::string, std::string> fields;  // the query's, then the form body's
    std::string peer;                           // the client's address
};

class ShareServices {
public:
    ShareServices() = default;
    ~ShareServices() { stop(); }
    ShareServices(const ShareServices&) = delete;
    ShareServices& operator=(const ShareServices&) = delete;

    bool start();  // listens; false when it cannot
    void stop();
    int port() const { return port_; }
    std::string url(const std::string& path) const;

    // Engine setting lines for a service ("sina", "tencent") with this
    // stand-in's addresses, the given key and secret, and the redirect.
    std::vector<std::string> settings(const std::string& service, const std::string& key, const std::string& secret) const;
    std::string redirect(const std::string& service) const { return url("/" + service + "/callback"); }

    // Knobs, in force for the next request.
    void setRefuseSignIn(bool refuse);
    void setRefusePost(bool refuse);
    void setErrorCode(int code);
    void setWechatAnswer(const std::string& url);  // "" : the response by the error code

    std::vector<ShareRequest> requests() const;
    std::vector<ShareRequest> requestsTo(const std::string& path) const;

private:
    void serve(int fd);
    std::string answer(const ShareRequest& request, int* status, std::string* type);

    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mu_;
    bool refuse_sign_in_ = false, refuse_post_ = false;
    int error_code_ = 0;
    int tokens_ = 0;
    std::string wechat_answer_;
    std::vector<ShareRequest> log_;
};

}  // namespace test_support
