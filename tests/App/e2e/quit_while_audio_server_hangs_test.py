"""Quitting while the program reconnects to an audio server that hangs: a second PulseAudio is
started and stopped where it stands (SIGSTOP), its socket takes the place of the desktop's server's,
and the desktop's server is killed; the program's reconnection then waits in the hung server's
queue for an answer that never comes. SIGTERM finalizes the session and the program ends while the
server still hangs; a second start made meanwhile does not report the quitting one as not
answering, but runs in its place once it has ended.

Usage: quit_while_audio_server_hangs_test.py PROGRAM (CTest passes the built program).
"""

import os
import signal
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import desktop_app  # noqa: E402
import e2e_case  # noqa: E402
from desktop_app import App, wait_until  # noqa: E402

# libpulse gives up on a server that does not answer after half a minute; a program that waited
# for its reconnection would end only then.
LIBPULSE_GIVES_UP = 30


def process_state(pid):
    """The state letter of a process ("T" while stopped), or None once it has ended."""
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8") as stat:
            state = stat.read().rsplit(") ", 1)[1][0]
    except FileNotFoundError:
        return None
    return None if state == "Z" else state


class QuitWhileTheAudioServerHangs(e2e_case.DesktopCase):
    compositor = False

    def desktop_server(self):
        """The desktop's server: its process id and its socket, where the program connects."""
        folder = os.path.join(self.desktop.folder, "pulse")
        with open(os.path.join(folder, "pulse.pid"), encoding="utf-8") as recorded:
            return int(recorded.read()), os.path.join(folder, "runtime", "pulse", "native")

    def hang_in_place_of_the_desktops_server(self):
        """A server of its own, stopped before anyone reached it, answers at the desktop server's
        socket from now on; the desktop's server is killed. The hung server's process id and the
        name its socket was bound to."""
        folder = os.path.join(self.scratch, "hung-pulse")
        hung = desktop_app.run_service("pulse-daemon.sh", folder)
        self.addCleanup(desktop_app.stop_service, "pulse-daemon.sh", folder)
        pid = int(hung["PULSE_DAEMON_PID"])
        os.kill(pid, signal.SIGSTOP)
        self.addCleanup(lambda: process_state(pid) and os.kill(pid, signal.SIGCONT))
        bound = hung["PULSE_SERVER"].split(":", 1)[1]
        desktop_pid, desktop_socket = self.desktop_server()
        # A connection to a socket's path reaches whichever socket the path names now.
        os.replace(bound, desktop_socket)
        os.kill(desktop_pid, signal.SIGKILL)
        self.assertTrue(wait_until(lambda: process_state(desktop_pid) is None), "the desktop's server has ended")
        return pid, bound

    @staticmethod
    def waiting_clients(bound):
        """The connections in the queue of the socket bound to that name, not taken by its server
        (ss: the listener's Recv-Q)."""
        listing = subprocess.run(["ss", "-xlH", "src", bound], capture_output=True, text=True,
                                 check=False).stdout.split()
        return int(listing[2]) if len(listing) > 2 else 0

    def test_the_program_ends_while_its_reconnection_waits_for_the_hung_server(self):
        app = self.launch()
        session = self.start_recording()
        server, bound = self.hang_in_place_of_the_desktops_server()
        self.assertTrue(app.wait_for_output("Lost the audio server; reconnecting"), app.output())
        self.assertTrue(wait_until(lambda: self.waiting_clients(bound) >= 1),
                        "the program's reconnection waits in the hung server's queue\n" + app.output())

        app.process.send_signal(signal.SIGTERM)
        second = App(self.desktop, e2e_case.PROGRAM, home=app.home)
        self.addCleanup(second.close)
        ended = wait_until(lambda: app.process.poll() is not None, timeout=LIBPULSE_GIVES_UP / 2)
        self.assertEqual(process_state(server), "T", "the server still hangs")
        self.assertTrue(ended, "the program waited for its reconnection to the hung server\n" + app.output())
        self.assertEqual(app.process.returncode, 0, app.output())
        self.assert_finalized(session)

        # The second start: either the quitting one still answered it, or it runs in its place.
        self.assertTrue(wait_until(lambda: second.process.poll() is not None or "Qt platform" in second.output()),
                        second.output())
        self.assertNotIn("did not answer", second.output())
        if second.process.poll() is not None:
            self.assertEqual(second.process.returncode, 0, second.output())


if __name__ == "__main__":
    e2e_case.main()
