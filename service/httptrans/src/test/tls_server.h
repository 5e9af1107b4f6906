#pragma once
// An HTTPS server on loopback for the transport's TLS tests: `openssl s_server -www` on 127.0.0.1 (a port of the
// system's choice) with certificates made by `openssl req` in the test's folder.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// Makes a self-signed certificate and its key (PEM) for 127.0.0.1 and localhost; RSA when rsa is set (for the
// suites of RSA certificates, static-RSA key exchange among them), else a P-256 key (quick). True when both files
// exist.
inline bool makeCertificate(const std::string& cert, const std::string& key, const std::string& name, bool rsa) {
    const std::string command = "openssl req -x509 -newkey " +
                                std::string(rsa ? "rsa:2048" : "ec -pkeyopt ec_paramgen_curve:prime256v1") +
                                " -nodes -days 2 -subj /CN=" + name +
                                " -addext subjectAltName=IP:127.0.0.1,DNS:localhost -keyout " + key + " -out " +
                                cert + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

class TlsServer {
public:
    // Extra arguments are passed to s_server (for example -Verify 1 -CAfile file to ask for a client certificate);
    // version is the one protocol version it speaks.
    TlsServer(const std::string& cert, const std::string& key, const std::string& outFile,
              const std::vector<std::string>& extra = {}, const std::string& version = "-tls1_2") {
        std::vector<std::string> args = {"openssl", "s_server", "-accept", "127.0.0.1:0", "-cert", cert,
                                         "-key", key, "-www", version};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (posix_spawnp(&pid_, "openssl", &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        // The server prints "ACCEPT 127.0.0.1:<port>" once it listens.
        for (int i = 0; pid_ > 0 && port_ == 0 && i < 200; ++i) {
            std::ifstream in(outFile);
            std::string word;
            std::string where;
            while (in >> word) {
                if (word == "ACCEPT" && in >> where) {
                    port_ = std::atoi(where.substr(where.rfind(':') + 1).c_str());
                }
            }
            if (port_ == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
    }
    ~TlsServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;
    // 0 when the server did not start.
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};
