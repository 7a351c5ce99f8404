/*
 * Builds a TLS server context from PEM files and shares it by pointer. load() fills a fresh
 * context and publishes it under the mutex only after every check passes, so current() never
 * returns a half-filled one. Failure texts draw on OpenSSL's per-thread error queue.
 */
#include "tls.h"

#include <boost/asio/ssl/context.hpp>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace web {

namespace {

std::string lastOpenSslError() {
    // Takes the oldest queued error and drops the rest, so none leaks into a later message.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return "不明なエラー";
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

} // namespace

TlsFiles::TlsFiles(std::string certificateFile, std::string keyFile)
    : certificateFile_(std::move(certificateFile)), keyFile_(std::move(keyFile)) {}

std::string TlsFiles::load() {
    namespace ssl = boost::asio::ssl;
    auto context = std::make_shared<ssl::context>(ssl::context::tls_server);
    // TLS 1.2 and 1.3 only; no renegotiation a client could start.
    SSL_CTX_set_min_proto_version(context->native_handle(), TLS1_2_VERSION);
    SSL_CTX_set_options(context->native_handle(), SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
    ERR_clear_error();
    if (SSL_CTX_use_certificate_chain_file(context->native_handle(), certificateFile_.c_str()) != 1)
        return "--tls-cert: 「" + certificateFile_ + "」を証明書として読めません（" + lastOpenSslError() + "）。";
    if (SSL_CTX_use_PrivateKey_file(context->native_handle(), keyFile_.c_str(), SSL_FILETYPE_PEM) != 1) {
        // OpenSSL compares the key with the certificate already in the context, hence the loading
        // order. Peeking keeps the error queued for lastOpenSslError() below.
        if (ERR_GET_REASON(ERR_peek_last_error()) == X509_R_KEY_VALUES_MISMATCH) {
            ERR_clear_error();
            return "--tls-key: 「" + keyFile_ + "」は「" + certificateFile_ + "」の証明書の鍵ではありません。";
        }
        return "--tls-key: 「" + keyFile_ + "」を秘密鍵として読めません（" + lastOpenSslError() + "）。";
    }
    if (SSL_CTX_check_private_key(context->native_handle()) != 1) {
        ERR_clear_error();
        return "--tls-key: 「" + keyFile_ + "」は「" + certificateFile_ + "」の証明書の鍵ではありません。";
    }
    // Locked only for the swap, so current() never waits for file reads; earlier callers' pointers
    // keep the old context alive.
    const std::lock_guard lock(mutex_);
    current_ = std::move(context);
    return {};
}

std::shared_ptr<boost::asio::ssl::context> TlsFiles::current() const {
    const std::lock_guard lock(mutex_);
    return current_;
}

} // namespace web
