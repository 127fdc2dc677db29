/*
 * Puts a proxy between Qt's file model and the dialog's views, so that sizes and dates are
 * formatted by QLocale() while other cells pass through. The constructor switches the native
 * dialog off and installs the proxy. getSaveFileName() runs such a dialog modally and hands back
 * the first selected path.
 */
#include "kit/FileDialog.h"

#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

namespace {

// Rewrites the size and date columns of the dialog's file model in the default locale.
class ProgramLocaleColumns : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        // Roles other than the display text, and a source that is no QFileSystemModel, go through
        // untouched.
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files)
            return QIdentityProxyModel::data(index, role);
        // The file model's own calls below need its index, not the proxy's.
        const QModelIndex source = mapToSource(index);
        if (index.column() == kSizeColumn && !files->isDir(source))
            return QLocale().formattedDataSize(files->size(source));
        // A date that is not valid falls through to the model's own text, as a folder's size does.
        if (index.column() == kDateColumn) {
            const QDateTime modified = files->lastModified(source);
            if (modified.isValid())
                return QLocale().toString(modified, QLocale::ShortFormat);
        }
        return QIdentityProxyModel::data(index, role);
    }

private:
    // Name, size, type, date: QFileSystemModel's fixed column order.
    static constexpr int kSizeColumn = 1;
    static constexpr int kDateColumn = 3;
};

} // namespace

FileDialog::FileDialog(QWidget* parent, const QString& caption, const QString& path, const QString& filter)
    : QFileDialog(parent, caption, path, filter)
{
    // The proxy works on Qt's own widgets, so the native dialog has to be off for it to have an
    // effect.
    setOption(QFileDialog::DontUseNativeDialog);
    setProxyModel(new ProgramLocaleColumns(this));
}

QString FileDialog::getSaveFileName(QWidget* parent, const QString& caption, const QString& path, const QString& filter)
{
    FileDialog dialog(parent, caption, path, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}
