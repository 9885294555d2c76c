/*
 * Pins the exact sentences PortAdvice gives for a port that could not be opened. A table pairs an
 * open failure and what is known of the user's group access with the expected advice, and one loop
 * runs the rows against the same port. The holder of a busy port is an optional fourth argument,
 * so it is checked apart from the table. Texts are compared whole, so a change of wording in
 * PortAdvice has to be made here too.
 */
#include "cli/port_advice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantel::cli {
namespace {

using platform::DeviceAccess;
using platform::OpenError;
using platform::OpenFailure;

struct AdviceCase {
    const char* what;
    OpenError error;
    // Holds the group's name, whether this session has the group, and whether the user is listed
    // in it. False then true is a user added after login, who needs a new session and not usermod.
    DeviceAccess access;
    std::string advice;
};

TEST(PortAdvice, SaysWhyAndWhatToDo) {
    const std::string port = "/dev/ttyACM0";
    const std::vector<AdviceCase> cases = {
        {"opened", {OpenFailure::None, ""}, {}, ""},
        {"not in the group",
         {OpenFailure::PermissionDenied, "Permission denied"},
         {"dialout", false, false},
         "permission denied: /dev/ttyACM0 belongs to the group \"dialout\", and you are not in "
         "it. Run: sudo usermod -aG dialout $USER, then log out and log in again."},
        {"added to the group after this login",
         {OpenFailure::PermissionDenied, "Permission denied"},
         {"uucp", false, true},
         "permission denied: you were added to the group \"uucp\" after this session began. Log "
         "out and log in again (or run: newgrp uucp)."},
        {"in the group, refused all the same",
         {OpenFailure::PermissionDenied, "Permission denied"},
         {"dialout", true, true},
         "permission denied although you are in the group \"dialout\": check the port's "
         "permissions with: ls -l /dev/ttyACM0"},
        {"group unknown",
         {OpenFailure::PermissionDenied, "Permission denied"},
         {},
         "permission denied: ask the administrator for access to /dev/ttyACM0."},
        {"busy, the holder unread",
         {OpenFailure::Busy, "Resource busy"},
         {},
         "busy: another program holds /dev/ttyACM0, and which one could not be read. Close it "
         "(another vantel, a terminal program such as minicom or screen, or ModemManager probing "
         "the device) and try again."},
        {"gone",
         {OpenFailure::NotFound, "No such file or directory"},
         {},
         "not found: /dev/ttyACM0 does not exist. Check the cable and the name; the device may "
         "have been unplugged."},
        {"other",
         {OpenFailure::Other, "/dev/ttyACM0 is not a serial port"},
         {},
         "cannot be opened: /dev/ttyACM0 is not a serial port."},
    };
    for (const AdviceCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PortAdvice(port, c.error, c.access), c.advice);
    }
    // With a known holder the advice names the program and its process id, and drops the list of
    // likely holders that the busy row above expects.
    EXPECT_EQ(PortAdvice(port, {OpenFailure::Busy, "Resource busy"}, {},
                         platform::PortHolder{4321, "ModemManager"}),
              "busy: ModemManager (process 4321) holds /dev/ttyACM0. Close it and try again.");
}

}  // namespace
}  // namespace vantel::cli
