#include "Platform/MicrophoneCapture.h"

#include "Extensions/SerialWorkQueue.h"

#include <QByteArray>
#include <vector>

void deliverMicrophoneCycle(SerialWorkQueue &queue, const MicrophoneCapture::IOBlock &block,
                            const AudioBufferList &buffers)
{
    std::vector<QByteArray> copies;
    std::vector<bool> hasData;
    for (const AudioBuffer &buffer : buffers) {
        copies.emplace_back(buffer.data ? QByteArray(static_cast<const char *>(buffer.data), int(buffer.byteSize))
                                        : QByteArray(int(buffer.byteSize), '\0'));
        hasData.push_back(buffer.data != nullptr);
    }
    queue.async([block, copies = std::move(copies), hasData = std::move(hasData)] {
        AudioBufferList list;
        for (size_t i = 0; i < copies.size(); ++i)
            list.push_back(AudioBuffer{hasData[i] ? copies[i].constData() : nullptr, uint32_t(copies[i].size())});
        block(list);
    });
}
