/*
 * The constructor makes the key, certificate and context in memory, then starts one thread that
 * serves connections one after another with a fixed answer, whatever was requested. The counters
 * are atomic because tests read them while that thread runs.
 */
#pragma once
// A TLS server on 127.0.0.1 with a freshly made self-signed certificate that no client trusts.
// It completes handshakes that a client accepts and answers "204 No Content"; it counts the
// handshakes it saw, so a test can tell a rejected certificate from a connection never made.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/net/LoopbackListener.h"

namespace kd::test {

class TestTlsServer {
public:
    TestTlsServer() {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* cert = X509_new();
        // X.509 versions count from zero, so 2 means version 3.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // Offsets are in seconds from now: valid from an hour ago until an hour ahead.
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                                   -1, 0);
        // Issuer equal to subject makes it self-signed. Signing comes last because the signature
        // covers every field set above.
        X509_set_issuer_name(cert, name);
        X509_sign(cert, key, EVP_sha256());
        ctx_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(ctx_, cert);
        SSL_CTX_use_PrivateKey(ctx_, key);
        // The context holds its own references to both, so the local ones can go.
        X509_free(cert);
        EVP_PKEY_free(key);

        thread_ = std::thread([this] { Serve(); });
    }
    ~TestTlsServer() {
        // Stop makes Accept return -1 so that the join can end; the context is freed only after
        // that, since Serve creates each connection from it.
        listener_.Stop();
        thread_.join();
        SSL_CTX_free(ctx_);
    }

    std::string Url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }
    int connections() const { return connections_.load(); }
    int handshakes() const { return handshakes_.load(); }

private:
    void Serve() {
        for (int c; (c = listener_.Accept()) >= 0;) {
            // Counted before the handshake, so a client that refuses the certificate leaves
            // connections at 1 and handshakes at 0.
            ++connections_;
            // Without this two-second receive limit, a client that connects and stays silent would
            // block the thread, and with it the destructor's join.
            timeval tv{2, 0};
            ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            SSL* ssl = SSL_new(ctx_);
            SSL_set_fd(ssl, c);
            if (SSL_accept(ssl) == 1) {
                ++handshakes_;
                char buf[1024];
                SSL_read(ssl, buf, sizeof buf);
                const char answer[] = "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n";
                SSL_write(ssl, answer, sizeof answer - 1);
                SSL_shutdown(ssl);
            }
            SSL_free(ssl);
            ::close(c);
        }
    }

    SSL_CTX* ctx_ = nullptr;
    LoopbackListener listener_{4};
    // Members are initialised in declaration order, so listener_ must stay above this.
    const int port_ = listener_.port();
    std::atomic<int> connections_{0};
    std::atomic<int> handshakes_{0};
    std::thread thread_;
};

}  // namespace kd::test
