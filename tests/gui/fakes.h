// Fakes for the window's seams: pickers and message boxes that record what they were asked, and
// what the program looked like at that moment, and answer as told.
#pragma once

#include <QApplication>
#include <QCursor>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "background_export.h"
#include "export_report.h"
#include "message_box.h"
#include "pickers.h"
#include "qt_message_box.h"

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace piko::test {

inline bool AnyWindowVisible() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible()) return true;
    }
    return false;
}

inline bool BusyCursorShown() {
    const QCursor* cursor = QApplication::overrideCursor();
    return cursor != nullptr && cursor->shape() == Qt::WaitCursor;
}

struct PickerCall {
    std::string picker;  // "open", "save" or "folder"
    QWidget* owner = nullptr;
    FileFilter filter;  // the open and save dialogs' first filter, the folder browser's files
    std::vector<FileFilter> moreFilters;
    QString title;
    QString initialFolder;
    int flags = 0;
};

class FakePickers : public Pickers {
  public:
    QString ShowOpenDialog(QWidget* ownerWindow, const FileFilter& filter,
                           const QString& initialFolder,
                           const std::vector<FileFilter>& moreFilters) override {
        calls.push_back({"open", ownerWindow, filter, moreFilters, {}, initialFolder, 0});
        return answer;
    }
    QString ShowSaveDialog(QWidget* ownerWindow, const FileFilter& filter,
                           const QString& initialFolder) override {
        calls.push_back({"save", ownerWindow, filter, {}, {}, initialFolder, 0});
        return answer;
    }
    QString BrowseForFolder(QWidget* ownerWindow, const QString& title,
                            const QString& initialFolder, int flags,
                            const FileFilter& files) override {
        calls.push_back({"folder", ownerWindow, files, {}, title, initialFolder, flags});
        return answer;
    }

    std::vector<PickerCall> calls;
    QString answer;  // what every picker returns
};

struct ShownBox {
    std::string text;
    std::string title;
    MessageStyle style;
    bool busyCursor;     // the export's busy cursor was on
    bool windowVisible;  // some window of the program was visible
    MessageExtras extras{};
};

// Installed for its lifetime. Questions take the next of `answers` (No when there is none).
class FakeBoxes : public MessageBoxHandler {
  public:
    FakeBoxes() : installed_(this) {}

    MessageAnswer Show(const std::string& text, const std::string& title,
                       MessageStyle style) override {
        return ShowWithExtras(text, title, style, {});
    }
    MessageAnswer ShowWithExtras(const std::string& text, const std::string& title,
                                 MessageStyle style, const MessageExtras& extras) override {
        boxes.push_back({text, title, style, BusyCursorShown(), AnyWindowVisible(), extras});
        if (style != MessageStyle::YesNoDefaultNo) return MessageAnswer::Ok;
        if (answers.empty()) return MessageAnswer::No;
        const MessageAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::vector<std::string> texts() const {
        std::vector<std::string> result;
        for (const ShownBox& box : boxes) result.push_back(box.text);
        return result;
    }

    std::vector<ShownBox> boxes;
    std::deque<MessageAnswer> answers;

  private:
    ScopedMessageBoxHandler installed_;
};

// An export in the engine's place: it reports progress every few milliseconds until it is
// released (then it completes with `summary`) or asked to stop (then it is cancelled).
class FakeExporter {
  public:
    Exporter AsExporter() {
        return [this](const ResolvedSource& source, const std::string& destination,
                      ExportObserver* observer) { return Run(source, destination, observer); };
    }

    std::atomic<bool> release{false};
    std::atomic<bool> running{false};
    std::atomic<bool> stopSeen{false};
    std::atomic<int> runs{0};
    ExportSummary summary;  // set before the export starts
    // Of the last run; read once it has ended.
    std::optional<SourceKind> kind;
    std::string source;  // the path resolved
    std::string destination;

  private:
    ExportReport Run(const ResolvedSource& s, const std::string& d, ExportObserver* observer) {
        running = true;
        ++runs;
        kind = s.kind;
        source = s.path;
        destination = d;
        ExportReport report;
        for (std::uint64_t step = 0;; ++step) {
            observer->Progress(std::min<std::uint64_t>(step, 99), 100);
            if (observer->StopRequested()) {
                stopSeen = true;
                ExportSummary cancelled;
                cancelled.outcome = ExportOutcome::Cancelled;
                report = ReportOf(cancelled);
                break;
            }
            if (release) {
                report = ReportOf(summary);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        running = false;
        return report;
    }
};

}  // namespace piko::test
