#include "Platform/ImageDecoding/DecodingImageValidator.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>
#include <libheif/heif.h>

// libx265, which makes the test's HEIC photo, keeps one allocation for the life of the process;
// the leak checker of sanitizer builds is told so, and reports everything else as usual.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libx265.so\n";
}

namespace {
QImage gradient(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, 128));
    return image;
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A HEIC photo as a phone sends it, made with libheif's HEVC encoder.
QByteArray heic(int width, int height)
{
    heif_context *context = heif_context_alloc();
    heif_encoder *encoder = nullptr;
    heif_image *image = nullptr;
    QByteArray bytes;
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code == heif_error_Ok &&
        heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image).code ==
            heif_error_Ok &&
        heif_image_add_plane(image, heif_channel_interleaved, width, height, 8).code == heif_error_Ok) {
        int stride = 0;
        uint8_t *plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width * 3; ++x)
                plane[y * stride + x] = uint8_t((x + y) & 0xff);
        if (heif_context_encode_image(context, image, encoder, nullptr, nullptr).code == heif_error_Ok) {
            heif_writer writer{};
            writer.writer_api_version = 1;
            writer.write = [](heif_context *, const void *data, size_t size, void *userdata) {
                static_cast<QByteArray *>(userdata)->append(static_cast<const char *>(data), qsizetype(size));
                return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
            };
            heif_context_write(context, &writer, &bytes);
        }
    }
    if (image)
        heif_image_release(image);
    if (encoder)
        heif_encoder_release(encoder);
    heif_context_free(context);
    return bytes;
}
} // namespace

TEST(DecodingImageValidator, AcceptsPhoneFormatsThatDecodeWithinThePixelLimit)
{
    const DecodingImageValidator validator;
    const QByteArray jpeg = encoded(gradient(64, 48), "JPEG");
    const QByteArray png = encoded(gradient(64, 48), "PNG");
    const QByteArray heif = heic(64, 48);
    ASSERT_FALSE(heif.isEmpty()) << "libheif could not encode HEIC here";

    struct Case
    {
        const char *name;
        QByteArray bytes;
        qint64 maxPixels;
        bool valid;
    };
    const Case cases[] = {
        {"jpeg", jpeg, 50000000, true},
        {"png", png, 50000000, true},
        {"heic", heif, 50000000, true},
        {"jpeg at exactly the pixel limit", jpeg, 64 * 48, true},
        {"jpeg one pixel over the limit", jpeg, 64 * 48 - 1, false},
        {"heic one pixel over the limit", heif, 64 * 48 - 1, false},
        {"empty", QByteArray(), 50000000, false},
        {"jpeg magic bytes only", QByteArray("\xff\xd8\xff\xe0", 4) + QByteArray(100, 'x'), 50000000, false},
        {"png cut in half", png.left(png.size() / 2), 50000000, false},
        {"heic cut in half", heif.left(heif.size() / 2), 50000000, false},
        {"text", QByteArray("hello, this is not a picture"), 50000000, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(validator.isValidImage(c.bytes, c.maxPixels), c.valid) << c.name;
}
