#!/usr/bin/env python3
"""A Slurm job's state for Snakemake: success, failed or running.

squeue knows a job while it waits or runs; once it has ended, scontrol still
shows it for the controller's MinJobAge (300 s by default), far longer than
Snakemake takes to ask again. Neither needs an accounting database."""

import subprocess
import sys

FAILED = {"BOOT_FAIL", "CANCELLED", "DEADLINE", "FAILED", "NODE_FAIL", "OUT_OF_MEMORY", "PREEMPTED", "TIMEOUT",
          "REVOKED"}


def state_of(job):
    queued = subprocess.run(["squeue", "--noheader", "--jobs", job, "--format=%T"], capture_output=True, text=True)
    state = queued.stdout.strip() if queued.returncode == 0 else ""
    if not state:
        shown = subprocess.run(["scontrol", "--oneliner", "show", "job", job], capture_output=True, text=True)
        for field in shown.stdout.split():
            if field.startswith("JobState="):
                state = field[len("JobState="):]
                break
    return state


def main():
    job = sys.argv[1].strip()
    state = state_of(job)
    if state == "COMPLETED":
        print("success")
    elif state in FAILED:
        print("failed")
    elif state:
        print("running")
    else:
        # Forgotten by the controller: it ended long ago, and whether it did
        # its work is for its done file to say; run it again rather than wait.
        print(f"job {job} is unknown to squeue and scontrol", file=sys.stderr)
        print("failed")


if __name__ == "__main__":
    main()
