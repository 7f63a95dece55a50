// Helpers the tests share: a temporary folder that removes itself, whole-file reads and writes,
// and a message box that records what it was asked.
#pragma once

#include <string>
#include <vector>

#include "message_box.h"

namespace piko::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + relative
    std::string operator/(const std::string& relative) const;

private:
    std::string path_;
};

// Writes the bytes to the file, making its folders first.
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
void MakeFolders(const std::string& path);

// Joins lines with CR LF after each one: the shape of every PIKO and Fennick text.
std::string CrLf(const std::vector<std::string>& lines);

struct RecordedBox {
    std::string text;
    std::string title;
    MessageStyle style;
};

// Installed for its lifetime; answers every question with `answer`.
class RecordingMessageBox : public MessageBoxHandler {
public:
    explicit RecordingMessageBox(MessageAnswer answer = MessageAnswer::Ok);
    ~RecordingMessageBox() override;
    MessageAnswer Show(const std::string& text, const std::string& title,
                       MessageStyle style) override;

    std::vector<RecordedBox> boxes;
    MessageAnswer answer;

private:
    MessageBoxHandler* previous_;
};

}  // namespace piko::test
