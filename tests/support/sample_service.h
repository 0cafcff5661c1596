// SampleService: the sample service of the module tests, a Python standard
// library server (sample_service.py beside this file) on 127.0.0.1 and a
// free port. It serves the committed replies of sample_replies/ by request
// path (and optionally one query parameter: "<path>@<name>=<value>"), with
// "$SERVICE_BASE" in text replies standing for its own base, obeys per-path
// knobs (status, delay, Date header, ETag with 304, a body from another file,
// a held reply, a Location header for redirects) and records every request
// it got.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace test_support {

struct SampleReply {
    int status = 0;            // 0: 200, or 404 when no reply file exists
    double delay = 0;          // seconds before the reply
    std::string date;          // the Date header; "" sends the current time
    bool no_date = false;      // sends no Date header at all
    std::string etag;          // "" sends none; a request with If-None-Match of it gets 304
    std::string body_file;     // "" serves sample_replies/<path>
    std::string content_type;  // "" sends application/octet-stream
    bool hold = false;         // the reply waits until a rule without hold replaces this one
    std::string location;      // "" sends none; else a Location header ("$SERVICE_BASE" stands for the base)
};

struct SampleRequest {
    std::string method;
    std::string target;        // path with the query
    std::string body;
    std::string headers;       // "Name: value\r\n" lines as received
    std::string header(const std::string& name) const;  // first of that name (any case), "" when absent
};

class SampleService {
public:
    SampleService() = default;
    ~SampleService() { stop(); }
    SampleService(const SampleService&) = delete;
    SampleService& operator=(const SampleService&) = delete;

    // Starts the server and waits until it listens; false with error() set.
    bool start();
    void stop();  // ends the server and removes its state directory

    int port() const { return port_; }
    std::string url(const std::string& path) const;  // http://127.0.0.1:port + path
    const std::string& error() const { return error_; }
    // A directory of the service's own (for body files); removed by stop().
    const std::string& state_dir() const { return state_dir_; }
    static std::string replies_dir();  // the committed replies

    // Knobs of one path (in force for the next request); clear drops them all.
    void set_reply(const std::string& path, const SampleReply& reply);
    void clear_replies();

    std::vector<SampleRequest> requests() const;
    size_t request_count(const std::string& path) const;  // requests whose path (no query) is path

private:
    bool write_rules();

    pid_t pid_ = -1;
    int port_ = 0;
    std::string state_dir_;
    std::string error_;
    std::map<std::string, SampleReply> rules_;
};

}  // namespace test_support
