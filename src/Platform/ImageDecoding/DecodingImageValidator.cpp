#include "Platform/ImageDecoding/DecodingImageValidator.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <libheif/heif.h>
#include <memory>

namespace {
// Large enough for the biggest image the pixel limit lets through, decoded at 8 bytes a pixel
// (16-bit channels); the pixel limit itself is checked before any decoding.
constexpr int kAllocationLimitMegabytes = 400;

bool isWithinPixelLimit(qint64 width, qint64 height, qint64 maxPixels)
{
    if (width <= 0 || height <= 0)
        return false;
    qint64 pixels = 0;
    return !__builtin_mul_overflow(width, height, &pixels) && pixels <= maxPixels;
}

bool isHeif(const QByteArray &bytes)
{
    if (bytes.size() < 12)
        return false;
    const heif_filetype_result result =
        heif_check_filetype(reinterpret_cast<const uint8_t *>(bytes.constData()), int(std::min<qsizetype>(bytes.size(), 1 << 20)));
    return result == heif_filetype_yes_supported || result == heif_filetype_yes_unsupported;
}

bool isValidHeif(const QByteArray &bytes, qint64 maxPixels)
{
    std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(), heif_context_free);
    if (!context)
        return false;
    if (heif_context_read_from_memory_without_copy(context.get(), bytes.constData(), size_t(bytes.size()), nullptr)
            .code != heif_error_Ok)
        return false;
    if (heif_context_get_number_of_top_level_images(context.get()) < 1)
        return false;
    heif_image_handle *rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok)
        return false;
    std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> handle(rawHandle,
                                                                                  heif_image_handle_release);
    if (!isWithinPixelLimit(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()),
                            maxPixels))
        return false;
    heif_image *rawImage = nullptr;
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code !=
        heif_error_Ok)
        return false;
    std::unique_ptr<heif_image, decltype(&heif_image_release)> image(rawImage, heif_image_release);
    int stride = 0;
    return heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride) != nullptr;
}

bool isValidQtImage(const QByteArray &bytes, qint64 maxPixels)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    if (!reader.canRead())
        return false;
    const QSize size = reader.size();
    if (!isWithinPixelLimit(size.width(), size.height(), maxPixels))
        return false;
    QImage image;
    return reader.read(&image) && !image.isNull();
}
} // namespace

DecodingImageValidator::DecodingImageValidator()
{
    heif_init(nullptr);
    const int limit = QImageReader::allocationLimit();
    if (limit != 0 && limit < kAllocationLimitMegabytes)
        QImageReader::setAllocationLimit(kAllocationLimitMegabytes);
}

bool DecodingImageValidator::isValidImage(const QByteArray &bytes, qint64 maxPixels) const
{
    if (bytes.isEmpty())
        return false;
    if (isHeif(bytes))
        return isValidHeif(bytes, maxPixels);
    return isValidQtImage(bytes, maxPixels);
}
