#!/usr/bin/env python3
"""run_if_present.py FILE COMMAND...: runs COMMAND when FILE exists, else
exits 77 so that CTest reports the test as skipped."""
import os
import subprocess
import sys

if not os.path.exists(sys.argv[1]):
    print(f"{sys.argv[1]} not found; skipped")
    sys.exit(77)
sys.exit(subprocess.run(sys.argv[2:], check=False).returncode)
