#pragma once

// An HTTPS server on loopback for tests, with a certificate made when the
// test runs (cpp-httplib over OpenSSL, header-only: a test program that
// includes this links PkgConfig::HTTPLIB and OpenSSL).

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <httplib.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport/LoopbackServer.hpp"

namespace velk::test {

// A self-signed certificate for 127.0.0.1 and the given host names, and its
// key, written as PEM files into `folder`. The certificate file is what a
// client trusts as its authority.
class TestCertificate {
public:
    TestCertificate(const std::filesystem::path& folder, const std::string& name,
                    const std::vector<std::string>& hostNames) {
        certificate_ = folder / (name + "-certificate.pem");
        key_ = folder / (name + "-key.pem");
        const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
        const std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
        if (!key || !cert) throw std::runtime_error("no test certificate");
        X509_set_version(cert.get(), 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
        X509_set_pubkey(cert.get(), key.get());
        X509_NAME* subject = X509_get_subject_name(cert.get());
        X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(name.c_str()),
                                   -1, -1, 0);
        X509_set_issuer_name(cert.get(), subject);
        std::string names = "IP:127.0.0.1";
        for (const auto& host : hostNames) names += ",DNS:" + host;
        addExtension(cert.get(), NID_subject_alt_name, names);
        addExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
        if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) throw std::runtime_error("no test certificate");
        writePEM(certificate_, [&](FILE* f) { return PEM_write_X509(f, cert.get()); });
        writePEM(key_, [&](FILE* f) {
            return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
        });
    }

    const std::filesystem::path& certificate() const { return certificate_; }
    const std::filesystem::path& key() const { return key_; }

private:
    static void addExtension(X509* cert, int nid, const std::string& value) {
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
        if (!extension) throw std::runtime_error("no test certificate");
        X509_add_ext(cert, extension, -1);
        X509_EXTENSION_free(extension);
    }
    static void writePEM(const std::filesystem::path& path, const std::function<int(FILE*)>& write) {
        FILE* f = std::fopen(path.c_str(), "w");
        if (!f) throw std::runtime_error("no test certificate");
        const int wrote = write(f);
        std::fclose(f);
        if (wrote == 0) throw std::runtime_error("no test certificate");
    }

    std::filesystem::path certificate_;
    std::filesystem::path key_;
};

// An HTTPS server on 127.0.0.1 with the routes a test sets up, on a port of
// its own; stopped when the object goes away. Other host names reach it when
// the client maps them to 127.0.0.1 (`resolve`).
class LoopbackTLSServer {
public:
    LoopbackTLSServer(const TestCertificate& certificate, const std::function<void(httplib::Server&)>& routes)
        : server_(certificate.certificate().c_str(), certificate.key().c_str()) {
        if (!server_.is_valid()) throw std::runtime_error("the test server has no certificate");
        routes(server_);
        server_.set_tcp_nodelay(true);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        eventually([this] { return server_.is_running(); });
    }
    ~LoopbackTLSServer() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    LoopbackTLSServer(const LoopbackTLSServer&) = delete;
    LoopbackTLSServer& operator=(const LoopbackTLSServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path, const std::string& host = "127.0.0.1") const {
        return "https://" + host + ":" + std::to_string(port_) + path;
    }
    // A transport's entry that sends `host` on this port to the server.
    std::string resolve(const std::string& host) const { return host + ":" + std::to_string(port_) + ":127.0.0.1"; }

private:
    httplib::SSLServer server_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace velk::test
