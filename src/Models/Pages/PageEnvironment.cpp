#include "Models/Pages/PageEnvironment.h"

PageEnvironment::PageEnvironment(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services))
{
    if (!m_services.scheduler)
        m_services.scheduler = &Scheduler::main();
    m_workers.setObjectName(QStringLiteral("Page file work"));
}

PageEnvironment::~PageEnvironment()
{
    m_workers.waitForDone();
}
