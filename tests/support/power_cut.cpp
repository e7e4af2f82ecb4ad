// The power-cut recorder: the syncs of the run followed through the fault point's watch.
#include "support/power_cut.h"

#include "platform/fault_point.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace test_support {

namespace {

// The regular files of the working directory, by name, as lstat finds them.
std::map<std::string, struct stat> regular_files_here()
{
    std::map<std::string, struct stat> files;
    DIR* listing = opendir(".");
    if (listing == nullptr) {
        ADD_FAILURE() << "the working directory cannot be listed: " << std::strerror(errno);
        return files;
    }
    while (const dirent* entry = readdir(listing)) {
        struct stat status { };
        if (lstat(entry->d_name, &status) == 0 && S_ISREG(status.st_mode))
            files[entry->d_name] = status;
    }
    closedir(listing);
    return files;
}

// All the bytes of an open file from its start, without moving its position.
std::string bytes_of(int fd)
{
    std::string bytes;
    char chunk[4096];
    for (off_t at = 0;;) {
        const ssize_t got = pread(fd, chunk, sizeof chunk, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ADD_FAILURE() << "a synced file cannot be read back: " << std::strerror(errno);
            return bytes;
        }
        if (got == 0)
            return bytes;
        bytes.append(chunk, static_cast<std::size_t>(got));
        at += got;
    }
}

} // namespace

PowerCutRecorder::PowerCutRecorder(std::function<bool(const std::string& file)> sync_lost)
    : sync_lost_(std::move(sync_lost))
{
    struct stat here { };
    if (stat(".", &here) != 0)
        ADD_FAILURE() << "the working directory cannot be looked at";
    directory_ = { here.st_dev, here.st_ino };
    for (const auto& [name, status] : regular_files_here()) {
        const FileIdentity file { status.st_dev, status.st_ino };
        lasting_names_[name] = file;
        const int fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            ADD_FAILURE() << name << " cannot be read for the image before the run";
            continue;
        }
        lasting_bytes_[file] = bytes_of(fd);
        close(fd);
        hold(name, file);
    }
    images_.push_back(image_now());
    platform::fault_point().on_call = [this](platform::FileCall kind, int fd) {
        if (kind == platform::FileCall::fsync)
            call_made(fd);
        images_.push_back(image_now());
    };
}

PowerCutRecorder::~PowerCutRecorder()
{
    platform::fault_point().on_call = nullptr;
    for (const auto& [file, fd] : held_)
        close(fd);
}

void PowerCutRecorder::call_made(int fd)
{
    struct stat status { };
    if (fstat(fd, &status) != 0) {
        ADD_FAILURE() << "a synced descriptor cannot be looked at";
        return;
    }
    const FileIdentity file { status.st_dev, status.st_ino };
    if (S_ISDIR(status.st_mode)) {
        if (file == directory_)
            directory_synced();
        return;
    }
    if (S_ISREG(status.st_mode))
        file_synced(fd, file);
}

void PowerCutRecorder::directory_synced()
{
    lasting_names_.clear();
    for (const auto& [name, status] : regular_files_here()) {
        const FileIdentity file { status.st_dev, status.st_ino };
        lasting_names_[name] = file;
        hold(name, file);
    }
}

void PowerCutRecorder::file_synced(int fd, const FileIdentity& file)
{
    if (sync_lost_) {
        // The file's name now (an unnamed file's is "/dir/#1234 (deleted)").
        char link[4096] = {};
        const std::string own = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t length = readlink(own.c_str(), link, sizeof link - 1);
        const std::string path = length > 0 ? std::string(link, static_cast<std::size_t>(length)) : "";
        const std::string name = path.substr(path.rfind('/') + 1);
        if (sync_lost_(name))
            return;
    }
    hold("/proc/self/fd/" + std::to_string(fd), file);
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) != O_WRONLY) {
        lasting_bytes_[file] = bytes_of(fd);
        return;
    }
    // A descriptor opened for writing only: the same file opened again to read it. No lock of
    // the program's is on a file it syncs, so closing this one lets none go.
    const std::string own = "/proc/self/fd/" + std::to_string(fd);
    const int reader = open(own.c_str(), O_RDONLY | O_CLOEXEC);
    if (reader < 0) {
        ADD_FAILURE() << "a synced file cannot be opened again to read it";
        return;
    }
    lasting_bytes_[file] = bytes_of(reader);
    close(reader);
}

void PowerCutRecorder::hold(const std::string& path, const FileIdentity& file)
{
    if (held_.contains(file))
        return;
    // A path-only descriptor: it keeps the inode and no lock goes when it is closed. A name in
    // the directory is never a link here; the descriptor's own name under /proc is followed.
    const bool own = path.starts_with("/proc/");
    const int fd = open(path.c_str(), O_PATH | O_CLOEXEC | (own ? 0 : O_NOFOLLOW));
    if (fd >= 0)
        held_[file] = fd;
}

DirectoryImage PowerCutRecorder::image_now() const
{
    DirectoryImage image;
    for (const auto& [name, file] : lasting_names_) {
        const auto bytes = lasting_bytes_.find(file);
        image[name] = bytes == lasting_bytes_.end() ? std::string() : bytes->second;
    }
    return image;
}

void lay_out_working_directory(const DirectoryImage& image)
{
    for (const auto& [name, status] : regular_files_here())
        ASSERT_EQ(unlink(name.c_str()), 0) << name;
    for (const auto& [name, bytes] : image) {
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << name;
        const bool whole = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        close(fd);
        ASSERT_TRUE(whole) << name;
    }
}

} // namespace test_support
