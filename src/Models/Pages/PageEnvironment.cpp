#include "Models/Pages/PageEnvironment.h"

namespace {

std::unique_ptr<PageEnvironment> &sharedEnvironment()
{
    static std::unique_ptr<PageEnvironment> environment;
    return environment;
}

} // namespace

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

PageEnvironment *PageEnvironment::shared()
{
    if (!sharedEnvironment())
        makeShared({});
    return sharedEnvironment().get();
}

void PageEnvironment::makeShared(Services services)
{
    if (!sharedEnvironment())
        sharedEnvironment() = std::make_unique<PageEnvironment>(std::move(services));
}
