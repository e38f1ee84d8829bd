// sorvek-fake-web: loopback stand-ins of the online services for the browser tests. One plain
// HTTP server (the catalogue base) and one HTTPS server (cover hosts, reached through the harness's
// --resolve) answer from the same route table and record every request.
//
//   sorvek-fake-web --routes FILE --tls-folder DIR --tls-name HOST [--tls-name HOST ...]
//
// FILE: a JSON array of {"path", "query": {name: value} (all must match), "status", "type",
// "body" or "bodyBase64", "headers": {name: value}}; the first matching route answers, else 404.
// "{{coverBase}}" in a body or header stands for https://HOST:Q (HOST the first --tls-name).
// DIR receives loopback-cert.pem (give it to the harness as --catalogue-ca). First line on stdout:
// "listening http://127.0.0.1:P https://127.0.0.1:Q". GET /__requests on either server answers the
// requests seen so far: [{"path", "query": [[name, value]...], "userAgent"}]. Runs until SIGTERM.
#include <openssl/evp.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "../catalog/fake_service.h"

using nlohmann::json;
using sorvek::test::FakeService;

namespace {

std::string decode_base64(const std::string& text) {
    std::string out(3 * text.size() / 4 + 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    if (n < 0) return {};
    std::size_t padding = 0;
    if (text.size() >= 1 && text.back() == '=') ++padding;
    if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
    out.resize(std::size_t(n) - padding);
    return out;
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

void serve(FakeService& service, const json& routes, std::vector<FakeService*> all, const std::string& cover_base) {
    service.server().Get("/__requests", [all](const httplib::Request&, httplib::Response& response) {
        json seen = json::array();
        for (auto* s : all)
            for (const auto& r : s->requests()) {
                if (r.path == "/__requests") continue;
                seen.push_back({{"path", r.path}, {"query", r.query}, {"userAgent", r.user_agent}});
            }
        response.set_content(seen.dump(), "application/json");
    });
    service.server().Get(R"(/.*)", [routes, cover_base](const httplib::Request& request, httplib::Response& response) {
        for (const auto& route : routes) {
            if (route.value("path", "") != request.path) continue;
            bool match = true;
            const json query = route.value("query", json::object());
            for (const auto& [name, value] : query.items())
                if (!request.has_param(name) || request.get_param_value(name) != value.get<std::string>()) match = false;
            if (!match) continue;
            response.status = route.value("status", 200);
            const json headers = route.value("headers", json::object());
            for (const auto& [name, value] : headers.items()) {
                std::string header = value.get<std::string>();
                replace_all(header, "{{coverBase}}", cover_base);
                response.set_header(name, header);
            }
            std::string body = route.contains("bodyBase64") ? decode_base64(route["bodyBase64"]) : route.value("body", "");
            replace_all(body, "{{coverBase}}", cover_base);
            response.set_content(body, route.value("type", "application/json").c_str());
            return;
        }
        response.status = 404;
        response.set_content("{}", "application/json");
    });
}

}  // namespace

int main(int argc, char** argv) {
    std::string routes_file, folder;
    std::vector<std::string> names;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--routes") routes_file = argv[i + 1];
        else if (flag == "--tls-folder") folder = argv[i + 1];
        else if (flag == "--tls-name") names.emplace_back(argv[i + 1]);
    }
    if (routes_file.empty() || folder.empty()) {
        std::fputs("usage: sorvek-fake-web --routes FILE --tls-folder DIR --tls-name HOST...\n", stderr);
        return 2;
    }
    std::ifstream in(routes_file);
    const json routes = json::parse(in);
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);

    auto certificate = sorvek::test::make_test_certificate(folder, names);
    FakeService plain;
    FakeService tls(certificate);
    const std::string cover_base = "https://" + (names.empty() ? std::string("127.0.0.1") : names.front()) + ":" +
                                   std::to_string(tls.port());
    serve(plain, routes, {&plain, &tls}, cover_base);
    serve(tls, routes, {&plain, &tls}, cover_base);
    std::cout << "listening " << plain.base() << " " << tls.base() << std::endl;
    int received = 0;
    sigwait(&stops, &received);
    return 0;
}
