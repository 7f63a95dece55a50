// Replace: the new document is written into a file beside the destination (unnamed where the
// file system has unnamed files) and renamed over it, made durable first, in one step.
#include <cerrno>

#include "export_error.h"
#include "file_system_write.h"
#include "output_target.h"

namespace piko {

namespace {

using Operation = ExportError::Operation;

class ReplaceTarget final : public OutputTarget {
  public:
    ReplaceTarget(Destination& destination, TemporaryFile replacement)
        : path_(destination.path),
          existing_(destination.existing),
          createdHere_(destination.createdHere),
          folder_(std::move(destination.folder)),
          leaf_(std::move(destination.leaf)),
          file_(std::move(replacement)) {
        // A replaced file is not written: its descriptor is one fewer that a deep scan can use.
        destination.file.reset();
    }

    int fd() const override { return file_.fd(); }
    void FailWriting(int err) const override { Fail(Operation::AppendDocument, err); }

    void Commit(std::uint64_t) override {
        if (const fs::Error error = fs::Sync(file_.fd())) Fail(Operation::AppendDocument, error);
        CallCommitHook(CommitStep::Placing);
        PutInPlace();
        // The rename itself is durable only once the folder is (a folder opened without the
        // right to list it cannot be synced).
        fs::Sync(folder_.get());
    }

    void Discard() override {
        file_.Discard(folder_.get());
        // The empty file made for a dangling link goes again, if it is still that file.
        if (!createdHere_ || !folder_) return;
        const auto entry = fs::LookAtEntry(folder_.get(), leaf_.c_str());
        if (entry && entry->identity == existing_->identity && entry->size == 0) {
            fs::RemoveAt(folder_.get(), leaf_.c_str());
        }
    }

  private:
    [[noreturn]] void Fail(Operation operation, fs::Error error) const {
        throw ExportError(operation, path_, error.number());
    }
    [[noreturn]] void Fail(Operation operation, int err) const {
        throw ExportError(operation, path_, err);
    }

    void PutInPlace() {
        if (file_.name().empty()) {
            // A document new in its folder needs no temporary name at all, unless the name has
            // been taken meanwhile.
            if (!existing_) {
                const fs::Error linked = fs::LinkOpenAt(file_.fd(), folder_.get(), leaf_.c_str());
                if (!linked) return;
                if (linked.number() != EEXIST) Fail(Operation::ReplaceDocument, linked);
            }
            // linkat cannot replace a file: the unnamed file takes a temporary name first.
            if (const fs::Error error = file_.Name(folder_.get(), ReplacementName)) {
                Fail(Operation::ReplaceDocument, error);
            }
        }
        if (const fs::Error error =
                fs::RenameAt(folder_.get(), file_.name().c_str(), leaf_.c_str())) {
            Fail(Operation::ReplaceDocument, error);
        }
        file_.ForgetName();
    }

    std::string path_;
    std::optional<fs::Status> existing_;
    bool createdHere_;
    fs::UniqueFd folder_;
    std::string leaf_;
    TemporaryFile file_;
};

}  // namespace

std::unique_ptr<OutputTarget> MakeReplaceTarget(Destination& destination,
                                                TemporaryFile replacement) {
    return std::make_unique<ReplaceTarget>(destination, std::move(replacement));
}

}  // namespace piko
