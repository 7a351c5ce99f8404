#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace boost::asio::ssl {
class context;
}

namespace web {

// The certificate (with its chain) and private key HTTPS is served with,
// read from PEM files. Reading again (on SIGHUP) replaces them for new
// connections only; a pair that does not load leaves the one in use.
class TlsFiles {
public:
    TlsFiles(std::string certificateFile, std::string keyFile);

    // Reads both files; "" on success, else why not (in Japanese, naming
    // the file, never its content).
    std::string load();
    // The pair loaded last; null before the first load succeeded.
    std::shared_ptr<boost::asio::ssl::context> current() const;

private:
    const std::string certificateFile_;
    const std::string keyFile_;
    mutable std::mutex mutex_;
    std::shared_ptr<boost::asio::ssl::context> current_;
};

} // namespace web
