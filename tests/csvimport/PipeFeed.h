#pragma once

#include "support/TestSupport.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>

// Bytes fed through a named pipe, which a reader cannot map: it reads them
// through its buffer. The pipe must be opened for reading once.
class PipeFeed {
public:
    PipeFeed(const velquin::test::TempDir& dir, std::string bytes) : path_(dir / "pipe") {
        // A reader that stops early must not end the test process.
        std::signal(SIGPIPE, SIG_IGN);
        std::filesystem::remove(path_);
        if (mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
        writer_ = std::thread([this, bytes = std::move(bytes)] {
            std::ofstream(path_, std::ios::binary)
                .write(bytes.data(), std::streamsize(bytes.size()));
        });
    }
    PipeFeed(const PipeFeed&) = delete;
    PipeFeed& operator=(const PipeFeed&) = delete;
    ~PipeFeed() { writer_.join(); }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::thread writer_;
};
