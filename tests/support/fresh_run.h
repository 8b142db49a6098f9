// A body that must run in a process of its own (a mount namespace, another user, a lock only
// another process can hold) runs in a fresh copy of the test program, never in a fork of this
// one: a fork of a process whose other threads (a store's writer, a bus loop, the sanitizer's
// allocator) hold a lock keeps that lock held for good in the child.
//
// In the test's process, inFreshProcess starts the test program again for this test alone and
// waits for it within the limit; the body does not run there. In that copy the test runs again
// from its start (its fixture, its own temporary folders and scratch home) up to the same call,
// where the body runs and the copy ends, telling whether the test failed in it. What the copy
// printed comes back in the failure when it failed, ran past the limit or never reached the call.
//
// Calls made earlier in the same test don't run again in the copy: each gives back what it gave
// in the test's process. So a body sees what the test's code before it made, never what another
// body did; and no code after the call sees what the body did to files, which it did in the
// copy's own folders: checks of that belong in the body. The copy finds its call by its place
// among the test's calls, so a test makes the same calls in the same order every time it runs.
// The copy starts with the environment the test program started with; what the test sets before
// the call it sets again there. A body can't ask for another copy.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace ombrel::testing {

struct FreshProcess {
  // How long the copy may take, its start and the test's code before the body included.
  std::chrono::milliseconds limit = std::chrono::seconds(90);
  // The copy enters a mount namespace of its own as it starts, before it has any other thread,
  // so that every thread of it sees the mounts the body makes. bodyMountSpace() says whether it
  // could.
  bool ownMountSpace = false;
  // The copy starts as the first process of a process-id namespace of its own, with a /proc of
  // that namespace in a mount namespace of its own (so ownMountSpace too): only the copy and
  // what it starts take pids there, and a body can say which pid the next process gets
  // (nextPidWillBe). Root only; bodyPidSpace() says whether it could.
  bool ownPidSpace = false;
};

// Runs body in a fresh copy of the test and gives back what it answered there; none when no
// answer came back (the copy threw, crashed, ran past the limit or never reached the call).
// Whenever the copy fails, so does the test, with what the copy printed.
std::optional<std::string> answerFromFreshProcess(const std::function<std::string()>& body,
                                                  const FreshProcess& options = {});

// The same for a body that only checks: its failures are the test's.
void inFreshProcess(const std::function<void()>& body, const FreshProcess& options = {});

// Inside a body run with ownMountSpace: "" when the copy is in a mount namespace of its own
// whose mounts don't reach the machine's, else why not. Where the machine gives one
// (mountSpacesAreGivenHere), a copy without one has failed too, with why: its test would
// otherwise skip, and every mount test with it.
std::string bodyMountSpace();

// Whether this machine gives root a mount namespace of its own to mount a tmpfs in, as CI's
// does; tried once per program by util-linux's unshare. Elsewhere (not root, a sandbox that
// refuses) a test that needs mounts may skip.
bool mountSpacesAreGivenHere();

// Inside a body run with ownPidSpace: "" when the copy is the first process of a pid namespace
// of its own and sees that namespace's /proc, else why not. Where the machine gives one
// (pidSpacesAreGivenHere), a copy without one has failed too.
std::string bodyPidSpace();

// Whether this machine gives root a pid namespace of its own with its /proc; tried once per
// program by util-linux's unshare.
bool pidSpacesAreGivenHere();

// Inside a body whose bodyPidSpace() is "": the next process made in the namespace, by any
// thread of the copy, gets `pid` once it is free. "" when set, else why not.
std::string nextPidWillBe(pid_t pid);

// For the test program's main: first of all, before anything else, the start of a fresh copy
// (its mount namespace); then, once GoogleTest is set up, the count of calls in each test.
void startFreshRun();
void countFreshRuns();

}  // namespace ombrel::testing
