#include "ui/commands/FileDialog.h"

#include "core/FileNames.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTreeView>

#include <algorithm>

namespace {
// Qt's own wording for a missing folder, looked up in Qt's translations.
const char *const folderNotFound = "%1\nDirectory not found.\nPlease verify the correct directory name was given.";

class QuorvaneFileDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    std::function<bool(const QString &)> refused;
    // The file an accepted Open stands for when the dialog showed its name without its bytes (see
    // fileNameFromShownName); empty when the dialog's own selection is the file.
    QString resolved;

    void accept() override
    {
        // Enter typed while the name field's completion list is shown accepts the dialog but leaves the
        // list open on its own: it keeps the application in popup mode, which swallows the next key
        // and keeps the main window from becoming active.
        if (const auto *edit = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))) {
            if (QCompleter *completer = edit->completer(); completer && completer->popup())
                completer->popup()->hide();
            // While a full path is typed, the list selects each folder the path passes through, and
            // that selection would win over the name (Enter only went to the first folder): the typed
            // file is what the user means.
            // A name starting with '~' is left to Qt, which expands it to the home folder.
            if (const QString typed = edit->text(); !typed.isEmpty() && !typed.startsWith(QLatin1Char('~'))) {
                const QString path = QDir::isAbsolutePath(typed) ? typed : directory().absoluteFilePath(typed);
                if (!QFileInfo(path).isDir())
                    selectFile(path);
            }
        }
        if (acceptMode() == AcceptOpen) {
            // Qt lists a name that is not UTF-8 without its bytes, and would refuse it as missing.
            const QStringList files = selectedFiles();
            if (!files.isEmpty() && !fileExists(files.constFirst())) {
                const QString file = fileNameFromShownName(files.constFirst());
                if (fileExists(file)) {
                    resolved = file;
                    QDialog::accept();
                    return;
                }
            }
        }
        if (acceptMode() == AcceptSave) {
            const QStringList files = selectedFiles();
            if (!files.isEmpty()) {
                const QFileInfo file(files.constFirst());
                const QString folder = file.absolutePath();
                if (!file.isDir() && !QFileInfo(folder).isDir()) {
                    QMessageBox::warning(this, windowTitle(),
                                         QCoreApplication::translate("QFileDialog", folderNotFound)
                                             .arg(QDir::toNativeSeparators(folder)));
                    return;
                }
                if (!file.isDir() && refused && refused(file.absoluteFilePath())) {
                    QDialog::accept(); // past QFileDialog's "replace?" question
                    return;
                }
            }
        }
        QFileDialog::accept();
    }
};
} // namespace

TFileDialog::TFileDialog(Kind kind, QWidget *parent)
    : m_kind(kind)
    , m_dialog(new QuorvaneFileDialog(parent))
{
    m_dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    m_dialog->setOption(QFileDialog::ReadOnly, false);
    m_dialog->setSizeGripEnabled(true);
    m_dialog->setNameFilters(filters());
    m_dialog->selectNameFilter(filters().at(defaultFilterIndex()));
    if (kind == Kind::Open) {
        m_dialog->setAcceptMode(QFileDialog::AcceptOpen);
        m_dialog->setFileMode(QFileDialog::ExistingFile);
    } else {
        m_dialog->setAcceptMode(QFileDialog::AcceptSave);
        m_dialog->setFileMode(QFileDialog::AnyFile);
        m_dialog->setDefaultSuffix(QStringLiteral("ogg"));
        m_dialog->setOption(QFileDialog::DontConfirmOverwrite, false);
    }
}

TFileDialog::~TFileDialog() = default;

void TFileDialog::fitColumns()
{
    // Qt gives Size, Type and Date fixed widths that cut their headings and dates: each gets what its
    // heading and entries need, the name the rest.
    auto *view = m_dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!view)
        return;
    for (int column = 1; column < view->header()->count(); ++column) {
        view->resizeColumnToContents(column);
        view->header()->resizeSection(column, std::max(view->header()->sectionSize(column),
                                                       view->header()->sectionSizeHint(column)));
    }
}

void TFileDialog::setDefaultSuffix(const QString &suffix)
{
    m_dialog->setDefaultSuffix(suffix);
} // the dialog is a child of its parent window

QStringList TFileDialog::filters()
{
    auto translated = [](const char *text) { return QCoreApplication::translate("TFileDialog", text); };
    return {
        translated(QT_TRANSLATE_NOOP("TFileDialog", "Ogg Vorbis Files")) + QStringLiteral(" (*.ogg)"),
        translated(QT_TRANSLATE_NOOP("TFileDialog", "Ogg Media Files")) + QStringLiteral(" (*.ogm)"),
        translated(QT_TRANSLATE_NOOP("TFileDialog", "Ogg Opus Files")) + QStringLiteral(" (*.opus)"),
        translated(QT_TRANSLATE_NOOP("TFileDialog", "Ogg Audio Files")) + QStringLiteral(" (*.oga)"),
        translated(QT_TRANSLATE_NOOP("TFileDialog", "Ogg Video Files")) + QStringLiteral(" (*.ogv)"),
        translated(QT_TRANSLATE_NOOP("TFileDialog", "All supported files")) + QStringLiteral(" (*.ogm *.ogg *.opus *.oga *.ogv *.ogx)"),
        translated(QT_TRANSLATE_NOOP("TFileDialog", "All Files")) + QStringLiteral(" (*)"),
    };
}

bool TFileDialog::Execute()
{
    auto *dialog = static_cast<QuorvaneFileDialog *>(m_dialog);
    dialog->refused = Refused;
    dialog->resolved.clear();
    if (!m_sized) {
        // Qt's starting size hides the Size, Type and Date columns behind a scroll bar: wide enough for a
        // long name and those columns, within the screen.
        m_sized = true;
        const QFontMetrics metrics = m_dialog->fontMetrics();
        QSize wanted(metrics.horizontalAdvance(QLatin1Char('x')) * 120, metrics.lineSpacing() * 30);
        if (const QScreen *screen = m_dialog->screen())
            wanted = wanted.boundedTo(screen->availableGeometry().size() * 9 / 10);
        m_dialog->resize(wanted.expandedTo(m_dialog->sizeHint()));
        if (auto *model = m_dialog->findChild<QFileSystemModel *>())
            QObject::connect(model, &QFileSystemModel::directoryLoaded, m_dialog, [this] { fitColumns(); });
    }
    fitColumns();
    if (!FileName.isEmpty()) {
        const QFileInfo info(FileName);
        m_dialog->setDirectory(info.absolutePath());
        m_dialog->selectFile(info.fileName());
    }
    if (m_dialog->exec() != QDialog::Accepted)
        return false;
    if (!dialog->resolved.isEmpty()) {
        FileName = dialog->resolved;
        return true;
    }
    const QStringList files = m_dialog->selectedFiles();
    if (files.isEmpty())
        return false;
    FileName = files.constFirst();
    return true;
}
