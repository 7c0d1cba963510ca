// Any picture to an EPA logo: the BMP made for either form goes into module data exactly,
// the cell form keeps two text-mode colours per cell and shows the picture better than a
// plain nearest-colour conversion, and sizes the form cannot take are refused.

#include "picture/epalogopicture.h"
#include "picture/logopicture.h"
#include "picturemaker.h"

#include "epalogo.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

award::ByteView View(const QByteArray& bytes)
{
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

// A logo-like picture: flat shapes, lettering and a soft gradient band, in colours the
// text-mode palette lacks.
QImage MakeLogoLike(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(250, 250, 245));
    QPainter p(&image);
    QLinearGradient band(0, 0, width, 0);
    band.setColorAt(0, qRgb(20, 60, 140));
    band.setColorAt(1, qRgb(120, 200, 230));
    p.fillRect(0, height * 2 / 3, width, height / 3, band);
    p.setBrush(QColor(200, 40, 50));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRect(width / 10, height / 8, height / 2, height / 2));
    p.setPen(QColor(30, 30, 30));
    QFont font;
    font.setPixelSize(height / 4);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRect(width / 2, height / 8, width / 2, height / 2), Qt::AlignCenter, QStringLiteral("Acme"));
    return image;
}

struct PictureCase {
    const char* name;
    QImage (*make)();
};

const PictureCase kPictures[] = {
    {"Photo", [] { return MakePhoto(800, 600, 3); }},
    {"Logo", [] { return MakeLogoLike(680, 420); }},
    {"Mark", [] { return MakeMark(300, 300); }},
};

struct FormCase {
    const char* name;
    award::EpaForm form;
};

class EpaPictures : public ::testing::TestWithParam<std::tuple<PictureCase, FormCase>> {};

// The logo made is a 16-colour BMP of the held size that the module conversion takes
// exactly: the module shows the same pixels in the same colours.
TEST_P(EpaPictures, BmpGoesIntoTheModuleExactly)
{
    const auto& [picture, form] = GetParam();
    EpaPictureSettings settings;
    settings.form = form.form;
    QString error;
    const QImage logo = MakeEpaLogo(picture.make(), settings, &error);
    ASSERT_FALSE(logo.isNull()) << error.toStdString();
    ASSERT_EQ(logo.size(), QSize(136, 84));
    ASSERT_EQ(logo.format(), QImage::Format_Indexed8);
    ASSERT_EQ(logo.colorCount(), 16);
    const QByteArray bmp = LogoBmpBytes(logo, 4);
    ASSERT_FALSE(bmp.isEmpty());
    award::Bytes data;
    std::string why;
    ASSERT_TRUE(award::EpaModuleDataForForm(View(bmp), form.form, data, why)) << why;
    award::EpaLogo module;
    ASSERT_TRUE(award::DecodeEpaLogo(data, module, why)) << why;
    EXPECT_EQ(module.form, form.form);
    for (int y = 0; y < 84; ++y)
        for (int x = 0; x < 136; ++x) {
            const award::Rgb c = module.picture.palette[module.picture.At(x, y)];
            ASSERT_EQ(logo.pixel(x, y), qRgb(c[0], c[1], c[2])) << x << "," << y;
        }
    if (form.form == award::EpaForm::Cell) {
        EXPECT_EQ(data.size(), 1602u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, EpaPictures,
    ::testing::Combine(::testing::ValuesIn(kPictures),
                       ::testing::Values(FormCase{"Cells", award::EpaForm::Cell}, FormCase{"Awbm", award::EpaForm::Awbm})),
    [](const auto& p) { return std::string(std::get<0>(p.param).name) + std::get<1>(p.param).name; });

class EpaCellError : public ::testing::TestWithParam<PictureCase> {};

// The best pair per cell is never worse pixel by pixel than the nearest colours cut to two,
// and with the error diffused the picture seen at a distance (a 5 x 5 average) is closer to
// the source than either. The figures are printed for the record.
TEST_P(EpaCellError, BeatsThePlainNearestColourConversion)
{
    const QImage picture = GetParam().make();
    const QImage canvas = PlacePicture(picture, QSize(136, 84), Placement::Fit, BorderColour(picture));
    const QImage nearest = EpaCellsNearest(canvas);
    const QImage pairs = EpaCells(canvas, 0.0f);
    const QImage diffused = EpaCells(canvas, EpaPictureSettings().dither);
    ASSERT_FALSE(nearest.isNull());
    ASSERT_FALSE(diffused.isNull());
    const double nearest0 = MeanSquaredError(canvas, nearest);
    const double pairs0 = MeanSquaredError(canvas, pairs);
    const double diffused0 = MeanSquaredError(canvas, diffused);
    const double nearest2 = MeanSquaredError(canvas, nearest, 2);
    const double pairs2 = MeanSquaredError(canvas, pairs, 2);
    const double diffused2 = MeanSquaredError(canvas, diffused, 2);
    std::printf("[ figures  ] %s: RGB MSE per pixel: nearest+two %.1f, best pair %.1f, best pair diffused (%.2f) %.1f; "
                "after a 5x5 average: %.1f, %.1f, %.1f\n",
                GetParam().name, nearest0, pairs0, static_cast<double>(EpaPictureSettings().dither), diffused0, nearest2,
                pairs2, diffused2);
    EXPECT_LE(pairs0, nearest0);
    EXPECT_LT(diffused2, nearest2);
    EXPECT_LT(diffused2, pairs2);
}

INSTANTIATE_TEST_SUITE_P(Pictures, EpaCellError, ::testing::ValuesIn(kPictures),
                         [](const auto& p) { return std::string(p.param.name); });

// A picture in text-mode colours only comes out unchanged: no error to spread, no dots.
TEST(EpaCells, TextModeColoursStayAsTheyAre)
{
    QImage canvas(136, 84, QImage::Format_RGB32);
    canvas.fill(qRgb(170, 85, 0));
    QPainter p(&canvas);
    p.fillRect(16, 14, 40, 28, QColor(85, 255, 255));
    p.end();
    const QImage cells = EpaCells(canvas, 1.0f);
    ASSERT_FALSE(cells.isNull());
    EXPECT_EQ(MeanSquaredError(canvas, cells), 0.0);
}

TEST(EpaCells, SizesTheFormCannotTakeAreRefused)
{
    const QImage picture = MakeMark(100, 100);
    for (const QSize size : {QSize(130, 84), QSize(136, 80), QSize(0, 84), QSize(8 * 256, 14)}) {
        EpaPictureSettings settings;
        settings.size = size;
        QString error;
        EXPECT_TRUE(MakeEpaLogo(picture, settings, &error).isNull()) << size.width() << "x" << size.height();
        EXPECT_TRUE(error.contains(QStringLiteral("whole 8 x 14 cells"))) << error.toStdString();
    }
    EpaPictureSettings awbm;
    awbm.form = award::EpaForm::Awbm;
    awbm.size = QSize(130, 50);
    QString error;
    const QImage odd = MakeEpaLogo(picture, awbm, &error);
    ASSERT_FALSE(odd.isNull()) << error.toStdString();
    EXPECT_EQ(odd.size(), QSize(130, 50));
}

} // namespace
