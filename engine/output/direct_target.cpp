// Direct: a pipe, a terminal, /dev/null. Nothing can be taken back from it, so nothing is kept
// back: the commit has nothing left to do.
#include "export_error.h"
#include "output_target.h"

namespace piko {

namespace {

class DirectTarget final : public OutputTarget {
  public:
    explicit DirectTarget(Destination& destination)
        : path_(destination.path), file_(std::move(destination.file)) {}

    int fd() const override { return file_.get(); }
    void FailWriting(int err) const override {
        throw ExportError(ExportError::Operation::AppendDocument, path_, err);
    }
    void Commit(std::uint64_t) override {}
    void Discard() override {}

  private:
    std::string path_;
    fs::UniqueFd file_;
};

}  // namespace

std::unique_ptr<OutputTarget> MakeDirectTarget(Destination& destination) {
    return std::make_unique<DirectTarget>(destination);
}

}  // namespace piko
