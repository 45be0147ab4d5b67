#include "FakeScreenCapturer.h"

#include <QBuffer>
#include <QtEndian>

bool FakeScreenCapturer::finish(std::optional<QByteArray> png)
{
    Completion done = m_pending.takeFirst();
    return done(std::move(png), nullptr);
}

void FakeScreenCapturer::fail(std::exception_ptr error)
{
    Completion done = m_pending.takeFirst();
    done(std::nullopt, std::move(error));
}

QByteArray tinyPng(int seed)
{
    // The signature and an IHDR chunk are enough for the files' contents to be told apart; the
    // core never decodes the image.
    QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
    QByteArray size(8, '\0');
    qToBigEndian<quint32>(quint32(seed + 1), size.data());
    qToBigEndian<quint32>(1, size.data() + 4);
    return png + size + QByteArray::fromHex("0806000000");
}
