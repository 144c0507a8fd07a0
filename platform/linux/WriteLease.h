#pragma once

namespace platform {

// A write lease (F_SETLEASE, F_WRLCK) on a file opened for reading. The kernel grants it only
// while no other descriptor is open on the file anywhere on the machine, in any container, and
// while it is held every other open of the file waits: between the test and the removal nobody
// can start using the file. The first lease makes the whole program ignore SIGIO, the signal of a
// lease break, whose default action would end it: a lease is asked about, never waited on for its
// break.
class WriteLease {
public:
    enum class Answer {
        Granted,       // nobody else has the file open
        HeldElsewhere, // another descriptor is open on the file
        Unavailable,   // says nothing: not the owner (without CAP_LEASE), or a file system without leases
    };

    explicit WriteLease(int fd);
    ~WriteLease();
    WriteLease(const WriteLease&) = delete;
    WriteLease& operator=(const WriteLease&) = delete;

    Answer Result() const { return answer_; }

    // False once another process has begun to open the file: its open waits for the lease to
    // go, and would then find the file removed under it.
    bool Unbroken() const;

    // For a descriptor that is about to be closed, which ends the lease by itself: spares the
    // call that would end it first.
    void EndWithDescriptor() { answer_ = Answer::Unavailable; }

private:
    int fd_;
    Answer answer_;
};

} // namespace platform

namespace platform {

// A read lease (F_SETLEASE, F_RDLCK) on a file opened for reading only. The kernel grants it
// only while nobody has the file open for writing (a shared writable mapping keeps it open so,
// after its descriptor is closed), and breaks it as soon as anybody opens the file for writing or
// truncates it: while it is unbroken, the file's data cannot have changed.
class ReadLease {
public:
    explicit ReadLease(int fd);
    ~ReadLease();
    ReadLease(const ReadLease&) = delete;
    ReadLease& operator=(const ReadLease&) = delete;

    // False when it was refused (open for writing elsewhere, not the owner, a file system without
    // leases) or has been broken since. A broken lease is let go at once: the program that opens
    // the file waits until then.
    bool Unbroken();

private:
    int fd_;
    bool held_;
};

} // namespace platform
