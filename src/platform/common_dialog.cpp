// The common file dialog's settings, the filter's "|" form and the completion
// of a typed name, over the UI service's file dialog.
#include "platform/common_dialog.h"

#include <QDir>
#include <QFileInfo>

namespace orvane::platform {

std::vector<FileFilter> CommonDialog::parseFilter(const QString& filter)
{
    std::vector<FileFilter> out;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Parts are taken in pairs, and the bound drops an unpaired last one: "Access (*.mdb)|*.mdb|"
    // splits into three parts, and the empty third starts no entry.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        FileFilter f;
        f.description = parts[i].trimmed();
        for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (!p.trimmed().isEmpty()) f.patterns << p.trimmed();
        if (f.description.isEmpty() && f.patterns.isEmpty()) continue;
        if (f.patterns.isEmpty()) f.patterns << QStringLiteral("*");
        out.push_back(f);
    }
    return out;
}

QString CommonDialog::completeName(const QString& typed, const QString& defaultExt)
{
    // Without this, an empty name would become the current directory's path, and show() could not
    // take it for a cancel.
    if (typed.isEmpty()) return {};
    QString name = QDir::cleanPath(QDir::current().absoluteFilePath(typed));
    const QString ext = defaultExt.startsWith(QLatin1Char('.')) ? defaultExt.mid(1) : defaultExt;
    // Any dot in the file name counts as an extension, so with "mdb" the name "sales" becomes
    // "sales.mdb" but "sales.old" stays. Dots in directory names do not count.
    if (!ext.isEmpty() && !QFileInfo(name).fileName().contains(QLatin1Char('.')))
        name += QLatin1Char('.') + ext;
    return name;
}

FileDialogRequest CommonDialog::request(FileDialogKind kind) const
{
    FileDialogRequest r;
    r.kind = kind;
    r.title = dialogTitle;
    r.filters = parseFilter(filter);
    // From 1-based to 0-based: with two filters, 2 gives 1, while 3 gives 2, which is past the end
    // and falls back to 0.
    r.filterIndex = filterIndex > 0 ? filterIndex - 1 : 0;
    if (r.filterIndex >= static_cast<int>(r.filters.size())) r.filterIndex = 0;
    r.defaultExtension = defaultExt.startsWith(QLatin1Char('.')) ? defaultExt.mid(1) : defaultExt;
    r.initialFile = fileName;
    r.fileMustExist = (flags & FileFlags::FileMustExist) != 0;
    r.pathMustExist = (flags & (FileFlags::PathMustExist | FileFlags::FileMustExist)) != 0;
    r.confirmOverwrite = kind == FileDialogKind::Save && (flags & FileFlags::OverwritePrompt) != 0;
    return r;
}

int CommonDialog::show(FileDialogKind kind)
{
    const FileDialogRequest r = request(kind);
    const std::optional<QString> answer = ui().fileDialog(r);
    // A dismissed dialog and an empty answer both end as an empty string, so both count as a
    // cancel and leave fileName and fileTitle untouched.
    const QString chosen = answer ? completeName(*answer, r.defaultExtension) : QString();
    if (chosen.isEmpty()) {
        cancelled_ = true;
        return cancelError ? kCancelError : 0;
    }
    cancelled_ = false;
    fileName = chosen;
    fileTitle = QFileInfo(chosen).fileName();
    return 0;
}

} // namespace orvane::platform
