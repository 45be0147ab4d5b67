#pragma once

#include <QString>

// Moves the test process into new namespaces of the kinds given (CLONE_NEWNS, CLONE_NEWNET, ...),
// inside a user namespace of its own when it is not root, where it is root over them. An empty text
// on success, else why not (a container that forbids namespaces, say). Call it before the process
// starts any thread: a user namespace cannot be entered later.
QString enterPrivateNamespaces(int kinds, const char *kindNames);
