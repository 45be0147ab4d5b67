#pragma once

#include <QString>
#include <QStringList>

// A network of its own for tests that need peers at addresses of their choosing. The test process
// moves into a network namespace of its own (inside a user namespace when it is not root), whose
// loopback interface is brought up and can be given further addresses. Nothing of it is seen
// outside the process, and it goes when the process ends. A test that cannot get one (a container
// that forbids namespaces, a kernel without IPv6) skips with the reason.
namespace PrivateNetwork {

// Enters the private namespace once per process and brings its loopback interface up; an empty text
// on success, else why not. Call it before the process opens any socket.
QString enter();

// Gives the loopback interface these addresses, each with its prefix ("2001:db8:1:2::1/64"),
// usable at once; an empty text on success, else why not.
QString addAddresses(const QStringList &addresses);

} // namespace PrivateNetwork
