/*
 * Builds a fixed-size, application-modal version box and fills it before it is shown. The
 * constructor lays out the icon, two text labels and the button with placeholder captions, then
 * calls Form_Load, which swaps in the real texts and icon. That call must come last, since it uses
 * the widgets and their positions.
 */
#include "frm_about.h"

#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "command_line.h"
#include "qt_message_box.h"
#include "twips.h"
#include "version.h"

namespace piko {

frmAbout::frmAbout(QWidget* owner) : QDialog(owner) {
    setObjectName("frmAbout");
    setWindowTitle(QString::fromUtf8("バージョン情報"));
    // A fixed dialog border: title and close box only, no minimise, maximise or help button.
    UseFixedDialogFrame(this);
    setModal(true);
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(TwipsToPixels(4410), TwipsToPixels(750));
    UseLayoutFont(this);

    picIcon = new QLabel(this);
    picIcon->setObjectName("picIcon");
    picIcon->setGeometry(TwipsRect(120, 120, 480, 480));
    lblVersion = new QLabel(QStringLiteral("lblVersion"), this);
    lblVersion->setObjectName("lblVersion");
    lblVersion->setGeometry(TwipsRect(780, 180, 2295, 255));
    lblCopyright = new QLabel(QStringLiteral("lblCopyright"), this);
    lblCopyright->setObjectName("lblCopyright");
    lblCopyright->setGeometry(TwipsRect(780, 420, 2175, 255));
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setGeometry(TwipsRect(3240, 120, 1035, 375));
    cmdOK->setDefault(true);
    cmdOK->setFocus();
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });

    Form_Load();
}

void frmAbout::Form_Load() {
    lblVersion->setText(QString::fromUtf8(VersionLine()));
    const QString copyright = QString::fromUtf8(version::kCopyright);
    lblCopyright->setText(copyright);
    // The free width runs from the labels' shared left edge to the button, less a small gap: in
    // twips, 3240 - 780 - 60 = 2400. One value serves both labels because both start at 780.
    const int room = cmdOK->x() - lblVersion->x() - TwipsToPixels(60);
    FitCaption(lblVersion, room);
    FitCaption(lblCopyright, room);
    // A copyright too long even then is shown in full as the label's tool tip.
    if (lblCopyright->sizeHint().width() > lblCopyright->width()) {
        lblCopyright->setToolTip(copyright);
    }
    const QWidget* owner = parentWidget();
    // Without an owner the dialog's own window icon is used.
    const QIcon icon = owner != nullptr ? owner->windowIcon() : windowIcon();
    picIcon->setPixmap(icon.pixmap(picIcon->size()));
    picIcon->setAccessibleName(QString::fromUtf8(version::kProductName));
    setWindowIcon(icon);
}

void frmAbout::cmdOK_Click() { accept(); }

// QDialog's handler would reject the dialog on Escape, so that key is consumed here. Other keys
// must still reach it, as it makes Enter press the default button.
void frmAbout::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace piko
