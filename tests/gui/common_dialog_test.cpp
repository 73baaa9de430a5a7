// The file dialog model: the filter's "|" form, completion of typed names,
// the settings each caller relies on, cancel as 32755, and the Qt dialog the
// settings make.
#include "platform/common_dialog.h"

#include <QFile>
#include <QFileDialog>
#include <QLineEdit>

#include "gui_fixture.h"
#include "platform/qt_ui.h"

namespace orvane::testing {
namespace {

using platform::CommonDialog;
using platform::FileDialogKind;
using platform::FileFilter;
using namespace platform::FileFlags;

// Checks the dialog model at three levels: the text helpers parseFilter and completeName, the
// request made from the model's fields, and whole runs in which the scripted ui() answers for the
// user. A request reflects the fields at the moment of the call, so tests change flags and ask
// again. makeFileDialog turns a request into a QFileDialog that is inspected without being shown.
// showOpen and showSave return a code and leave their outcome in fileName, fileTitle and
// cancelled().
const QString kAccessFilter = QStringLiteral("Access (*.mdb)|*.mdb|All Files (*.*)|*.*|");

// Adds nothing to GuiTest. The text helpers need no GUI setup, so their tests use plain TEST
// instead.
class CommonDialogTest : public GuiTest {};

TEST(FileFilterText, ParsesPairsWithOrWithoutTrailingBar)
{
    struct Case {
        QString text;
        std::vector<FileFilter> expected;
    };
    // Texts alternate between description and patterns, with a semicolon between patterns. A
    // closing bar merely ends the last pair and adds no empty entry.
    const std::vector<Case> cases{
        {kAccessFilter,
         {{QStringLiteral("Access (*.mdb)"), {QStringLiteral("*.mdb")}},
          {QStringLiteral("All Files (*.*)"), {QStringLiteral("*.*")}}}},
        {QStringLiteral("Btrieve (*.ddf)|*.ddf"), {{QStringLiteral("Btrieve (*.ddf)"), {QStringLiteral("*.ddf")}}}},
        {QStringLiteral("Tables|*.dbf;*.DBF|"), {{QStringLiteral("Tables"), {QStringLiteral("*.dbf"), QStringLiteral("*.DBF")}}}},
        {QString(), {}},
        {QStringLiteral("Dangling"), {}},  // a description without patterns is no entry
    };
    for (const Case& c : cases) EXPECT_EQ(CommonDialog::parseFilter(c.text), c.expected) << c.text.toStdString();
}

TEST(TypedName, GetsTheDefaultExtensionOnlyWithoutOne)
{
    EXPECT_EQ(CommonDialog::completeName(QStringLiteral("/tmp/shop"), QStringLiteral("mdb")), "/tmp/shop.mdb");
    EXPECT_EQ(CommonDialog::completeName(QStringLiteral("/tmp/shop.db"), QStringLiteral("mdb")), "/tmp/shop.db");
    // Only a dot in the last part counts as an extension: /tmp.d/shop still gets .mdb, while
    // /tmp/shop.db above keeps its own.
    EXPECT_EQ(CommonDialog::completeName(QStringLiteral("/tmp.d/shop"), QStringLiteral("mdb")), "/tmp.d/shop.mdb");
    EXPECT_EQ(CommonDialog::completeName(QStringLiteral("/tmp/shop"), QString()), "/tmp/shop");
    // A relative name is also made absolute, against the current directory.
    EXPECT_EQ(CommonDialog::completeName(QStringLiteral("shop"), QStringLiteral("mdb")),
              QDir::current().absoluteFilePath(QStringLiteral("shop.mdb")));
}

TEST_F(CommonDialogTest, OpenMustExistSaveAsNeverPromptsForOverwrite)
{
    CommonDialog d;
    d.defaultExt = QStringLiteral("mdb");
    d.dialogTitle = QStringLiteral("Open Database");
    d.filter = kAccessFilter;
    d.flags = FileMustExist | HideReadOnly;
    const auto open = d.request(FileDialogKind::Open);
    EXPECT_TRUE(open.fileMustExist);
    EXPECT_FALSE(open.confirmOverwrite);
    EXPECT_EQ(open.defaultExtension, "mdb");
    EXPECT_EQ(open.filters.size(), 2u);

    // Replaces the whole set of flags, so FileMustExist no longer applies to the next request.
    d.flags = HideReadOnly;
    const auto save = d.request(FileDialogKind::Save);
    EXPECT_FALSE(save.fileMustExist);
    EXPECT_FALSE(save.confirmOverwrite);
    d.flags = OverwritePrompt;
    EXPECT_TRUE(d.request(FileDialogKind::Save).confirmOverwrite);

    // The Qt dialog the settings make: non-native, must-exist for Open, no
    // overwrite question for Save As, the default suffix set.
    d.flags = FileMustExist | HideReadOnly;
    // The dialog is made without a parent, so the unique_ptr has to delete it.
    std::unique_ptr<QFileDialog> qtOpen(platform::QtUi::makeFileDialog(d.request(FileDialogKind::Open), nullptr));
    EXPECT_TRUE(qtOpen->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(qtOpen->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(qtOpen->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(qtOpen->defaultSuffix(), "mdb");
    EXPECT_EQ(qtOpen->windowTitle(), "Open Database");
    // The pattern *.* becomes * because, taken as a wildcard, it would leave out names without a
    // dot.
    EXPECT_EQ(qtOpen->nameFilters(), (QStringList{QStringLiteral("Access (*.mdb)"), QStringLiteral("All Files (*)")}));
    d.flags = HideReadOnly;
    std::unique_ptr<QFileDialog> qtSave(platform::QtUi::makeFileDialog(d.request(FileDialogKind::Save), nullptr));
    EXPECT_EQ(qtSave->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_TRUE(qtSave->testOption(QFileDialog::DontConfirmOverwrite));
}

TEST_F(CommonDialogTest, PresetNameReachesTheQtDialog)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shop.mdb"));
    CommonDialog d;
    d.fileName = path;
    d.filter = kAccessFilter;
    std::unique_ptr<QFileDialog> qt(platform::QtUi::makeFileDialog(d.request(FileDialogKind::Open), nullptr));
    // Both paths pass through QDir, so a difference in spelling alone does not fail the
    // comparison.
    EXPECT_EQ(QDir(qt->directory()).absolutePath(), QDir(dir.path()).absolutePath());
    // This is the object name of the name field inside Qt's own dialog; a native dialog would have
    // no such child.
    auto* nameField = qt->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(nameField, nullptr);
    EXPECT_EQ(nameField->text(), "shop.mdb");
}

TEST_F(CommonDialogTest, ResultAndCancelAsTheCallersTestThem)
{
    QTemporaryDir dir;
    CommonDialog d;
    d.defaultExt = QStringLiteral("mdb");
    d.filter = kAccessFilter;
    d.cancelError = true;
    d.flags = HideReadOnly;

    // Each scripted answer serves one dialog. The name new is completed to new.mdb, and fileTitle
    // is its last part.
    ui().answerFile(dir.filePath(QStringLiteral("new")));
    EXPECT_EQ(d.showSave(), 0);
    EXPECT_EQ(d.fileName, dir.filePath(QStringLiteral("new.mdb")));
    EXPECT_EQ(d.fileTitle, "new.mdb");
    EXPECT_FALSE(d.cancelled());

    ui().cancelFile();
    EXPECT_EQ(d.showSave(), platform::kCancelError);
    EXPECT_TRUE(d.cancelled());
    EXPECT_EQ(d.fileName, dir.filePath(QStringLiteral("new.mdb")));  // kept, as the dialog leaves it

    // Without cancelError a cancel returns 0 just as an accepted file does, so cancelled() is what
    // tells them apart.
    d.cancelError = false;
    ui().cancelFile();
    EXPECT_EQ(d.showOpen(), 0);
    EXPECT_TRUE(d.cancelled());

    // Open with must-exist: a missing file is not accepted.
    d.cancelError = true;
    d.flags = FileMustExist | HideReadOnly;
    ui().answerFile(dir.filePath(QStringLiteral("missing.mdb")));
    // A missing file gives the same result as a cancel, so callers need one test for both.
    EXPECT_EQ(d.showOpen(), platform::kCancelError);
    QFile existing(dir.filePath(QStringLiteral("there.mdb")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    // Completion must come before the existence check: there does not exist, but there.mdb does.
    ui().answerFile(dir.filePath(QStringLiteral("there")));  // the extension comes from the default
    EXPECT_EQ(d.showOpen(), 0);
    EXPECT_EQ(d.fileName, existing.fileName());

    const auto files = ui().shownOf(platform::ShownBox::Kind::File);
    // Cancelled and rejected dialogs are recorded too: save, cancelled save, cancelled open,
    // missing file, found file. Index 3 is therefore the open that asked for the missing file.
    ASSERT_EQ(files.size(), 5u);
    EXPECT_EQ(files[0].file->kind, FileDialogKind::Save);
    EXPECT_TRUE(files[3].file->fileMustExist);
}

} // namespace
} // namespace orvane::testing
