#pragma once

#include <QString>
#include <stdexcept>

// The one error type thrown by operations that "throw": a domain, a code and the text shown to the user.
class Error : public std::runtime_error
{
public:
    Error(QString domain, int code, QString localizedDescription)
        : std::runtime_error(localizedDescription.toStdString()),
          m_domain(std::move(domain)),
          m_code(code),
          m_localizedDescription(std::move(localizedDescription))
    {
    }

    const QString &domain() const { return m_domain; }
    int code() const { return m_code; }
    const QString &localizedDescription() const { return m_localizedDescription; }

private:
    QString m_domain;
    int m_code;
    QString m_localizedDescription;
};
