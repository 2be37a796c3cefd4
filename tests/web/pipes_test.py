"""The browser's protocol pipes reach it as descriptors 3 and 4, whatever numbers os.pipe() gave.

Each case runs in a fresh Python with only its standard descriptors open, moves the two pipes'
ends to the numbers of the case (as os.pipe() leaves them: close-on-exec) and starts, through
browser.spawn_with_pipes, a child that answers on its descriptor 4 what it reads on its 3.
"""

import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))

# The child: reads on descriptor 3 and writes back on 4, reversed, with the descriptors above 2 it
# has (os.listdir's own is one more).
ECHO = ("import os; line = os.read(3, 100); fds = sorted(int(fd) for fd in os.listdir('/proc/self/fd')); "
        "os.write(4, line[::-1] + b' ' + str([fd for fd in fds if fd > 2]).encode())")

# The parent: the pipes' ends at the case's numbers, then the spawn; prints the answer and the child's.
PARENT = """
import os, sys
sys.path.insert(0, %(here)r)
from browser import spawn_with_pipes
read_at, write_at = %(read)d, %(write)d
to_child = os.pipe()
from_child = os.pipe()
high = []
for i, fd in enumerate((*to_child, *from_child)):
    high.append(os.dup2(fd, 60 + i, inheritable=False))
    os.close(fd)
child_read, ours_write, ours_read, child_write = high
os.dup2(child_read, read_at, inheritable=False)
os.dup2(child_write, write_at, inheritable=False)
os.close(child_read)
os.close(child_write)
process = spawn_with_pipes([sys.executable, "-c", %(echo)r], read_at, write_at)
os.close(read_at)
os.close(write_at)
os.write(ours_write, b"hollow")
print(os.read(ours_read, 100).decode())
process.wait()
"""

# (descriptor of the child's read end here, of its write end): 3 as os.pipe() gives it in a fresh
# process, each end where the other goes, and neither at 3 or 4.
CASES = [(3, 6), (5, 4), (3, 4), (4, 3), (7, 8), (4, 9)]


class PipesTest(unittest.TestCase):

    def test_the_child_reads_3_and_writes_4_for_every_placement(self):
        for read_at, write_at in CASES:
            with self.subTest(read=read_at, write=write_at):
                script = PARENT % {"here": HERE, "read": read_at, "write": write_at, "echo": ECHO}
                result = subprocess.run([sys.executable, "-c", script], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True, timeout=30)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertRegex(result.stdout.strip(), r"^wolloh \[3, 4(, \d+)?\]$")


if __name__ == "__main__":
    unittest.main(verbosity=2)
