// Picture boxes of Binary fields: pictures of the usual formats shown and
// loaded from files, stored only when the record is written, values that
// are no picture shown as nothing without a message, and the size toggle.
#include <QBuffer>
#include <QFile>
#include <QImage>

#include "platform/picture_errors.h"
#include "records_test_support.h"

namespace orvane::testing {
namespace {

namespace Answer = platform::Answer;

// Qt writes PNG, JPEG and BMP; it reads GIF but cannot write it, so the GIF
// is a small one of its own (2 x 2 pixels).
QByteArray pictureBytes(const char* format, QSize size)
{
    // The size argument is ignored for GIF, so callers must expect 2 x 2 whatever they asked for.
    if (qstrcmp(format, "GIF") == 0) {
        static const unsigned char gif[] = {
            'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x80, 0, 0, 0xff, 0, 0, 0, 0, 0xff,
            ',', 0, 0, 0, 0, 2, 0, 2, 0, 0, 2, 3, 0x44, 0x34, 0x05, 0, ';'};
        return QByteArray(reinterpret_cast<const char*>(gif), sizeof gif);
    }
    QImage image(size, QImage::Format_RGB32);
    // A new QImage has undefined pixels until it is filled, which would make the saved bytes
    // unpredictable.
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes;
}

// One record with a Text field at index 0 and a Binary field at index 1. A picture is loaded by
// double-clicking its box, which asks for a file name. As with other edits, the loaded picture
// stays in the window until Update is confirmed.
class RecordPictureTest : public RecordWindowTest {
protected:
    // The boxes recorded while opening are not cleared here, because some tests check that opening
    // raised none.
    DataForm* openPhotos(const Row& first = {"Logo", ""})
    {
        openDatabase({{"Photos", {text("Title"), of("Photo", engine::type::Binary)}, {first}}});
        DataForm* f = openTable(QStringLiteral("Photos"));
        EXPECT_NE(f, nullptr);
        return f;
    }
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // The file is closed when the local QFile goes out of scope, so its bytes are flushed
        // before the window reads them.
        return file.fileName();
    }
    void loadInto(DataForm* f, int k, const QString& file)
    {
        // Queued before the double click because the question is asked and answered inside that
        // event.
        ui().answerInput(file);
        QTest::mouseDClick(pictureBox(f, k), Qt::LeftButton);
    }
};

TEST_F(RecordPictureTest, PicturesOfEachFormatLoadAndAreStoredOnlyWhenWritten)
{
    DataForm* f = openPhotos();
    ui().clear();
    for (const char* format : {"PNG", "JPEG", "BMP", "GIF"}) {
        const QByteArray bytes = pictureBytes(format, {40, 30});
        const QString file = writeFile(QStringLiteral("pic.") + format, bytes);
        // The four formats replace one another in the same record, so from the second pass on this
        // is the previous format's value, not an empty one.
        const std::string before = stored("Photos")[0][1];
        loadInto(f, 1, file);
        EXPECT_TRUE(messages().empty()) << format;
        EXPECT_TRUE(pictureBox(f, 1)->hasPicture()) << format;
        const QSize size = qstrcmp(format, "GIF") == 0 ? QSize(2, 2) : QSize(40, 30);
        EXPECT_EQ(pictureBox(f, 1)->pictureSize(), size) << format;
        EXPECT_EQ(stored("Photos")[0][1], before) << format;  // nothing written yet
        ui().answerMessage(Answer::Yes);
        f->updateBtn()->click();
        EXPECT_EQ(messages().size(), 1u) << format;
        ui().clear();
        auto rows = database::programState().engine().openRows(file_.toStdString(), "", "Photos");
        const engine::Bytes& data = rows->value(1).asBytes();
        // The stored field must equal the file byte for byte, which rules out decoding the picture
        // and encoding it again on the way to the table.
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size())), bytes)
            << format;
    }
    // Shown again from the stored value.
    f->refreshBtn()->click();
    EXPECT_TRUE(pictureBox(f, 1)->hasPicture());
    // The loop clears the recorded boxes at the end of each pass, so zero means that Refresh
    // showed the picture without asking for a file.
    EXPECT_EQ(ui().shownOf(platform::ShownBox::Kind::Input).size(), 0u);
}

TEST_F(RecordPictureTest, AMissingFileOrOneThatIsNoPictureKeepsThePicture)
{
    DataForm* f = openPhotos();
    // Gives the box an 8 x 8 picture to lose, so that the size check further down can tell that
    // both failed loads left it in place.
    loadInto(f, 1, writeFile(QStringLiteral("ok.png"), pictureBytes("PNG", {8, 8})));
    ui().clear();
    loadInto(f, 1, path(QStringLiteral("missing.png")));
    loadInto(f, 1, writeFile(QStringLiteral("notes.txt"), "plain words"));
    const auto shownBoxes = messages();
    ASSERT_EQ(shownBoxes.size(), 2u);
    EXPECT_TRUE(shownBoxes[0].first.startsWith("File not found")) << shownBoxes[0].first.toStdString();
    EXPECT_TRUE(shownBoxes[1].first.startsWith("Invalid picture")) << shownBoxes[1].first.toStdString();
    EXPECT_EQ(shownBoxes[0].second, 0);
    EXPECT_EQ(pictureBox(f, 1)->pictureSize(), QSize(8, 8));
    // An empty answer loads nothing.
    ui().clear();
    ui().answerInput("");
    QTest::mouseDClick(pictureBox(f, 1), Qt::LeftButton);
    EXPECT_TRUE(messages().empty());
}

TEST_F(RecordPictureTest, AStoredValueThatIsNoPictureGivesNoMessage)
{
    DataForm* f = openPhotos({"Junk", "0x00010203"});
    // Covers the opening itself: the undecodable value is met when the first record is shown.
    EXPECT_TRUE(messages().empty());
    EXPECT_FALSE(pictureBox(f, 1)->hasPicture());
    EXPECT_EQ(f->statusText(), "Editing Record");
    // Its bytes are kept as they are when the record is written.
    type(f, 0, "Junk 2");
    ui().answerMessage(Answer::Yes);
    f->updateBtn()->click();
    EXPECT_EQ(stored("Photos")[0], (Row{"Junk 2", "0x00010203"}));
    // A damaged picture of a known format is not shown either.
    QByteArray png = pictureBytes("PNG", {8, 8});
    // A PNG begins with an 8-byte signature and a 25-byte header chunk. Cutting at 40 keeps those
    // 33 bytes, so the format is recognised, but leaves no complete chunk after them.
    png.truncate(40);
    QPixmap unused;
    EXPECT_EQ(records::PictureBox::decode(png, unused)->number, platform::kInvalidFileFormat);
}

TEST_F(RecordPictureTest, ClicksToggleBetweenASmallBoxAndThePicturesSize)
{
    DataForm* f = openPhotos();
    loadInto(f, 1, writeFile(QStringLiteral("big.png"), pictureBytes("PNG", {120, 90})));
    records::PictureBox* box = pictureBox(f, 1);
    // Clicks take the box from 282 to 280, then to the picture's own size, then back to 280.
    // Placed heights are in twips, while the box size is in pixels.
    EXPECT_EQ(records::placedTwips(box).height, 282);
    QTest::mouseClick(box, Qt::LeftButton);  // a fresh box shrinks to 280 first
    EXPECT_EQ(records::placedTwips(box).height, 280);
    EXPECT_FALSE(box->autoSize());
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(box->autoSize());
    EXPECT_EQ(box->size(), QSize(120, 90));
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_FALSE(box->autoSize());
    EXPECT_EQ(records::placedTwips(box).height, 280);
    // The rows below do not move.
    EXPECT_EQ(records::placedTwips(f->fieldControl(1)).top, 350);
}

TEST_F(RecordPictureTest, APictureInsideAnAccessOleWrapperIsShownAndKeptAsStored)
{
    // The length is given because the bytes contain zeros, at which a plain C string would end.
    QByteArray ole("\x15\x1c\x2f\x00\x02\x00", 6);
    // The two names with their closing zeros take 13 + 14 = 27 bytes. With the 6 before and the 20
    // after, the PNG starts at offset 53, so it cannot be recognised from the first bytes of the
    // value.
    ole += QByteArray("Bitmap Image\0Paint.Picture\0", 27) + QByteArray(20, '\x01');
    ole += pictureBytes("PNG", {12, 9});
    const std::string stored0 = "0x" + ole.toHex().toStdString();
    DataForm* f = openPhotos({"Wrapped", stored0});
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(pictureBox(f, 1)->hasPicture());
    type(f, 0, "Wrapped 2");
    ui().answerMessage(Answer::Yes);
    f->updateBtn()->click();
    // Changing the title must write back the whole wrapper, not just the picture found inside it.
    EXPECT_EQ(stored("Photos")[0], (Row{"Wrapped 2", stored0}));
}

} // namespace
} // namespace orvane::testing
