/*
 * Runs a cpp-httplib server on its own thread for tests and keeps a log of what it was asked. Both
 * constructors end in start(), which binds a free port, launches the listener and returns once it
 * is running. A pre-routing handler on the server's threads appends each request to seen_ under
 * mutex_, and requests() copies the list out under the same lock. For HTTPS, make_test_certificate
 * has to run first, because the constructor loads the PEM files it writes.
 */
#include "fake_service.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

namespace sorvek::test {

namespace {

std::string url_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size()) {
            // The check above needs two characters after the percent sign, so a cut-off "%4" at
            // the end stays as it is. Text that doesn't start with a hex digit makes stoi throw.
            out += char(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Splits first and decodes afterwards, so an encoded %26 inside a value doesn't start a new pair.
// "/v?q=a+b&x" gives {"q", "a b"} and {"x", ""}; repeated names are all kept.
std::vector<std::pair<std::string, std::string>> query_of(const std::string& target) {
    std::vector<std::pair<std::string, std::string>> out;
    const auto q = target.find('?');
    if (q == std::string::npos) return out;
    std::string_view rest = std::string_view(target).substr(q + 1);
    while (!rest.empty()) {
        auto amp = rest.find('&');
        std::string_view pair = rest.substr(0, amp);
        auto eq = pair.find('=');
        out.emplace_back(url_decode(pair.substr(0, eq)),
                         eq == std::string_view::npos ? std::string() : url_decode(pair.substr(eq + 1)));
        // Needed to end the loop: npos + 1 wraps to 0, and nothing would be removed.
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    return out;
}

void write_pem(const std::filesystem::path& path, auto writer) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) throw std::runtime_error("cannot write " + path.string());
    writer(f);
    std::fclose(f);
}

}  // namespace

TestCertificate make_test_certificate(const std::filesystem::path& folder, const std::vector<std::string>& names) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    // The field counts from zero, so 2 means X.509 version 3, the one that allows extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 4711);
    // Starting an hour in the past tolerates small clock differences.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24 * 30);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Loopback test"), -1,
                               -1, 0);
    // Issuer equals subject, which makes the certificate self-signed.
    X509_set_issuer_name(cert, name);
    std::string san;
    for (const auto& n : names) san += (san.empty() ? "DNS:" : ",DNS:") + n;
    // Clients that connect by literal address match the IP entry, not the DNS ones.
    san += (san.empty() ? "" : ",") + std::string("IP:127.0.0.1");
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    // CA:TRUE lets the client use this same certificate as its trust anchor.
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, san}, std::pair{NID_basic_constraints, std::string("critical,CA:TRUE")}}) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
        X509_add_ext(cert, ext, -1);
        // X509_add_ext stores a copy, so this one is still ours to free.
        X509_EXTENSION_free(ext);
    }
    // The signature covers all fields above, so it has to come after them.
    X509_sign(cert, key, EVP_sha256());
    TestCertificate out{folder / "loopback-cert.pem", folder / "loopback-key.pem"};
    write_pem(out.certificate, [&](FILE* f) { PEM_write_X509(f, cert); });
    write_pem(out.key, [&](FILE* f) { PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr); });
    X509_free(cert);
    EVP_PKEY_free(key);
    return out;
}

FakeService::FakeService() : server_(std::make_unique<httplib::Server>()) { start(); }

FakeService::FakeService(const TestCertificate& tls, std::string address)
    : server_(std::make_unique<httplib::SSLServer>(tls.certificate.c_str(), tls.key.c_str())),
      tls_(true),
      address_(std::move(address)) {
    start();
}

void FakeService::start() {
    // Runs before route matching, so requests for unknown paths are logged too. Unhandled then
    // lets normal routing go on.
    server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        SeenRequest seen;
        seen.path = request.path;
        seen.target = request.target;
        seen.query = query_of(request.target);
        seen.user_agent = request.has_header("User-Agent") ? request.get_header_value("User-Agent") : "<none>";
        seen.accept_encoding = request.has_header("Accept-Encoding");
        std::lock_guard lock(mutex_);
        seen_.push_back(std::move(seen));
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server_->set_keep_alive_max_count(100);
    server_->set_tcp_nodelay(true);
    // Binding happens before the thread starts, so port_ is final when the constructor returns.
    port_ = server_->bind_to_any_port(address_);
    if (port_ <= 0) throw std::runtime_error("fake service cannot bind");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() before the listening loop has begun would be lost and the join would hang.
    while (!server_->is_running()) std::this_thread::yield();
}

FakeService::~FakeService() { stop(); }

void FakeService::stop() {
    // Lets the destructor follow an explicit stop() without joining twice.
    if (!thread_.joinable()) return;
    server_->stop();
    thread_.join();
}

std::string FakeService::base() const {
    return std::string(tls_ ? "https" : "http") + "://" + address_ + ":" + std::to_string(port_);
}

std::vector<SeenRequest> FakeService::requests() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

std::vector<std::string> FakeService::paths() const {
    std::vector<std::string> out;
    // requests() takes mutex_ itself, so locking here as well would deadlock.
    for (const auto& r : requests()) out.push_back(r.path);
    return out;
}

void reply_json(httplib::Response& response, const std::string& body, int status) {
    response.status = status;
    response.set_content(body, "application/json");
}

}  // namespace sorvek::test
