// The version-information box: the program's name and version, its copyright and its icon.
#pragma once

#include <QDialog>

class QKeyEvent;
class QLabel;
class QPushButton;

namespace piko {

class frmAbout : public QDialog {
    Q_OBJECT

  public:
    // Filled from the build's version information and `owner`'s icon; centred on `owner`.
    explicit frmAbout(QWidget* owner);

    void cmdOK_Click();

  protected:
    // Escape leaves the box open: it has no cancel button.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void Form_Load();

    QLabel* picIcon = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblCopyright = nullptr;
    QPushButton* cmdOK = nullptr;
};

}  // namespace piko
