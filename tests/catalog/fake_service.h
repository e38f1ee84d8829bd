// Loopback stand-ins for the online services: an HTTP or HTTPS server (cpp-httplib) that records
// every request it receives, and a test-made certificate for the HTTPS one.
#pragma once

#include <httplib.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace sorvek::test {

struct SeenRequest {
    std::string path;
    std::vector<std::pair<std::string, std::string>> query;  // in the order sent, decoded
    std::string target;                                      // as sent
    std::string user_agent;                                  // "<none>" when absent
    bool accept_encoding = false;
};

// A self-signed certificate for the given DNS names (and 127.0.0.1), written as PEM files.
struct TestCertificate {
    std::filesystem::path certificate;
    std::filesystem::path key;
};
TestCertificate make_test_certificate(const std::filesystem::path& folder, const std::vector<std::string>& names);

class FakeService {
public:
    FakeService();                                    // plain HTTP
    explicit FakeService(const TestCertificate& tls, std::string address = "127.0.0.1");  // HTTPS
    ~FakeService();

    httplib::Server& server() { return *server_; }
    int port() const { return port_; }
    std::string base() const;  // "http://ADDRESS:PORT" or "https://ADDRESS:PORT"
    std::vector<SeenRequest> requests() const;
    std::vector<std::string> paths() const;

    // Stops accepting and ends the serving thread (handlers still running must return first).
    void stop();

private:
    void start();
    std::unique_ptr<httplib::Server> server_;
    bool tls_ = false;
    std::string address_ = "127.0.0.1";
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<SeenRequest> seen_;
};

// A JSON body answer.
void reply_json(httplib::Response& response, const std::string& body, int status = 200);

}  // namespace sorvek::test
