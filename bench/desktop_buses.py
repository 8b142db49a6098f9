"""A private session bus and system bus for a bench's app, as a desktop has them.

Each is a dbus-daemon of its own with a configuration written for it; the app reaches them
through DBUS_SESSION_BUS_ADDRESS and DBUS_SYSTEM_BUS_ADDRESS. Without dbus-daemon the bench
stops with a sentence, since its figures would then be a bus-less machine's.
"""
import os
import shutil
import subprocess
import sys

CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>{kind}</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class DesktopBuses:
    """Starts both daemons in `folder`; environment() names them; close() ends them."""

    def __init__(self, folder: str):
        daemon = shutil.which("dbus-daemon")
        if daemon is None:
            sys.exit("dbus-daemon is missing (Debian package dbus): the bench runs the app "
                     "with a session and a system bus, as a desktop has them.")
        os.makedirs(folder, exist_ok=True)
        self.daemons: list[subprocess.Popen] = []
        self.addresses: dict[str, str] = {}
        for kind in ("session", "system"):
            config = os.path.join(folder, f"{kind}.conf")
            with open(config, "w", encoding="utf-8") as out:
                out.write(CONFIG.format(kind=kind, socket=os.path.join(folder, f"{kind}-bus")))
            daemon_process = subprocess.Popen(
                [daemon, f"--config-file={config}", "--nofork", "--print-address"],
                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                text=True)
            self.daemons.append(daemon_process)
            address = daemon_process.stdout.readline().strip()
            if not address:
                self.close()
                sys.exit(f"The private {kind} bus did not start.")
            self.addresses[kind] = address

    def environment(self) -> dict[str, str]:
        return {"DBUS_SESSION_BUS_ADDRESS": self.addresses["session"],
                "DBUS_SYSTEM_BUS_ADDRESS": self.addresses["system"]}

    def close(self) -> None:
        for daemon_process in self.daemons:
            daemon_process.terminate()
            try:
                daemon_process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                daemon_process.kill()
                daemon_process.wait()
        self.daemons = []
