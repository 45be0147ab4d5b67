#include "ScriptedCompanionConnection.h"

#include "FuzzCheck.h"

#include <utility>

void ScriptedCompanionConnection::receive(qsizetype minimumLength, qsizetype maximumLength,
                                          ReceiveCompletion completion)
{
    FUZZ_CHECK(!m_isCancelled);
    FUZZ_CHECK(!m_hasEnded);           // nothing more can come once the peer has ended its side
    FUZZ_CHECK(!m_pendingReceive);     // one read at a time
    FUZZ_CHECK(m_sent.isEmpty());      // a connection that has answered reads no further
    FUZZ_CHECK(minimumLength >= 1 && minimumLength <= maximumLength);
    m_pendingReceive = std::move(completion);
    m_pendingReceiveLength = maximumLength;
}

void ScriptedCompanionConnection::send(QByteArray content, SendCompletion completion)
{
    FUZZ_CHECK(!m_isCancelled);
    FUZZ_CHECK(!m_pendingSend);
    m_sent.append(std::move(content));
    m_pendingSend = std::move(completion);
}

void ScriptedCompanionConnection::cancel()
{
    m_isCancelled = true;
    m_pendingReceive.reset();
    m_pendingSend.reset();
}

QString ScriptedCompanionConnection::remoteAddress() const
{
    return m_remoteAddress;
}

// The completion is taken out before it runs: it may cancel the connection, which drops what is
// pending.
void ScriptedCompanionConnection::deliver(const QByteArray &data, bool isComplete)
{
    FUZZ_CHECK(m_pendingReceive);
    FUZZ_CHECK(data.size() <= m_pendingReceiveLength);
    ReceiveCompletion completion = std::move(*m_pendingReceive);
    m_pendingReceive.reset();
    m_hasEnded = isComplete;
    completion(data, isComplete, std::nullopt);
}

void ScriptedCompanionConnection::completeSend()
{
    FUZZ_CHECK(m_pendingSend);
    SendCompletion completion = std::move(*m_pendingSend);
    m_pendingSend.reset();
    completion(std::nullopt);
}
