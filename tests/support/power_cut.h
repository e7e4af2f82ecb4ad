// What a power cut at any point of a run leaves of the working directory, for the tests that
// drive the door's runs in this process: the platform's file calls are watched while a recorder
// lives, and after each call the recorder keeps the directory as a cut right then would leave it.
//
// The model is the cautious one a program may rely on and nothing more: a file keeps only what it
// held when it was last synced (a file never synced is empty), and a name in the directory (a
// file created, renamed, linked or removed) lasts only once the directory has been synced after
// it. Everything the directory held when the recorder was made counts as on the disk.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace test_support {

// The regular files of a directory and their bytes, by name.
using DirectoryImage = std::map<std::string, std::string>;

class PowerCutRecorder {
public:
    // `sync_lost` names the files whose syncs are to count for nothing, as if the program had
    // left them out (a planted fault the tests must catch); by default every sync counts.
    explicit PowerCutRecorder(std::function<bool(const std::string& file)> sync_lost = {});
    ~PowerCutRecorder();
    PowerCutRecorder(const PowerCutRecorder&) = delete;
    PowerCutRecorder& operator=(const PowerCutRecorder&) = delete;

    // Image 0 is the directory before the first call, image N what a cut right after the N-th
    // file call of the run leaves.
    const std::vector<DirectoryImage>& images() const { return images_; }

private:
    struct FileIdentity {
        dev_t device = 0;
        ino_t inode = 0;
        auto operator<=>(const FileIdentity&) const = default;
    };

    void call_made(int fd);
    void directory_synced();
    void file_synced(int fd, const FileIdentity& file);
    // Keeps the file's inode from being freed (and its number given to a new file) while the
    // record names it.
    void hold(const std::string& path, const FileIdentity& file);
    DirectoryImage image_now() const;

    FileIdentity directory_;
    std::map<std::string, FileIdentity> lasting_names_;
    std::map<FileIdentity, std::string> lasting_bytes_; // a file never synced has none
    std::map<FileIdentity, int> held_;
    std::function<bool(const std::string&)> sync_lost_;
    std::vector<DirectoryImage> images_;
};

// The working directory made to hold exactly the image's files, written with plain calls.
void lay_out_working_directory(const DirectoryImage& image);

} // namespace test_support
