#pragma once

#include <QFileDialog>

// Qt's own file dialog, in Chinese throughout. Qt writes the dialog's sizes and dates in the
// desktop's language (QLocale::system()), not the program's; this one uses the default locale.
// It never hands over to the desktop's dialog, whose language the program cannot choose.
class FileDialog : public QFileDialog
{
    Q_OBJECT

public:
    FileDialog(QWidget* parent, const QString& caption, const QString& path, const QString& filter);

    // A modal "save as" dialog; the chosen path, or empty when cancelled.
    static QString getSaveFileName(QWidget* parent, const QString& caption, const QString& path, const QString& filter);
};
