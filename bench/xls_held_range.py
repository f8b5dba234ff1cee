# The floor of the workbook benchmark: a row of 10 cells written with one setDataArray and read
# with one getDataArray on a cell range held from the start, from Python over the same bridge
# (python3-uno), in an office of its own started as the players start theirs.
#
#   xls_held_range.py OFFICE_PROGRAM_FOLDER
#
# Prints "ready" once the range is held; then for every line N read from stdin writes and
# reads the row N times each and prints the median milliseconds of a write and of a read
# ("SET GET"). Ends its office at the end of stdin.
import os
import shutil
import subprocess
import sys
import tempfile
import time

import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.connection import NoConnectException


def row(rnd):
    # The benchmark's row: words and numbers in turn.
    return tuple("cell" + chr(ord("a") + i % 26) if i % 2 == 0 else i * 1.5 + rnd for i in range(10))


def main():
    program = sys.argv[1]
    profile = tempfile.mkdtemp(prefix="runvex-xls-floor-")
    pipe = "runvex-floor-%d" % os.getpid()
    office = subprocess.Popen(
        [os.path.join(program, "soffice.bin"), "--headless", "--invisible", "--nologo", "--norestore",
         "--nodefault", "--nolockcheck", "-env:UserInstallation=file://" + profile,
         "--accept=pipe,name=%s;urp;" % pipe],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        deadline = time.monotonic() + 120
        while True:
            try:
                remote = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
                break
            except NoConnectException:
                if time.monotonic() > deadline:
                    raise
                if office.poll() is not None:
                    # A first start on a new profile ends asking to be started again.
                    office = subprocess.Popen(office.args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                              stderr=subprocess.DEVNULL)
                time.sleep(0.02)
        desktop = remote.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", remote)
        hidden = PropertyValue()
        hidden.Name = "Hidden"
        hidden.Value = True
        document = desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, (hidden,))
        cells = document.Sheets.getByIndex(0).getCellRangeByName("A1:J1")
        print("ready", flush=True)
        rnd = 0
        for line in sys.stdin:
            n = int(line)
            writes, reads = [], []
            for _ in range(n):
                rnd += 1
                data = (row(rnd),)
                t = time.perf_counter()
                cells.setDataArray(data)
                writes.append(time.perf_counter() - t)
                t = time.perf_counter()
                cells.getDataArray()
                reads.append(time.perf_counter() - t)
            writes.sort()
            reads.sort()
            print("%.6f %.6f" % (writes[n // 2] * 1000, reads[n // 2] * 1000), flush=True)
        document.close(True)
        try:
            desktop.terminate()
        except Exception:
            pass  # the connection goes as the office ends
        office.wait(30)
    finally:
        if office.poll() is None:
            office.kill()
            office.wait()
        shutil.rmtree(profile, ignore_errors=True)


main()
