#!/usr/bin/env python3
"""A Slurm job's state for Snakemake: success, failed or running.

squeue knows a job while it waits or runs; once it has ended, scontrol still
shows it for the controller's MinJobAge (300 s by default), far longer than
Snakemake takes to ask again. Neither needs an accounting database."""

import subprocess
import sys

FAILED = {"BOOT_FAIL", "CANCELLED", "DEADLINE", "FAILED", "NODE_FAIL", "OUT_OF_MEMORY", "PREEMPTED", "TIMEOUT",
          "REVOKED"}


def forgotten(answer):
    """Whether a failed scontrol said the controller does not know the job,
    rather than that the controller could not be asked."""
    said = (answer.stderr + answer.stdout).lower()
    return answer.returncode != 0 and ("invalid job id" in said or "unknown job" in said)


def state_of(job):
    """The job's state; "" when the controller has forgotten it; None when
    neither squeue nor scontrol could ask (a controller timing out, say)."""
    queued = subprocess.run(["squeue", "--noheader", "--jobs", job, "--format=%T"], capture_output=True, text=True)
    state = queued.stdout.strip() if queued.returncode == 0 else ""
    if state:
        return state
    shown = subprocess.run(["scontrol", "--oneliner", "show", "job", job], capture_output=True, text=True)
    for field in shown.stdout.split():
        if field.startswith("JobState="):
            return field[len("JobState="):]
    # squeue does not list it: only scontrol's word makes it forgotten.
    return "" if forgotten(shown) else None


def main():
    job = sys.argv[1].strip()
    state = state_of(job)
    if state is None:
        # Asked again soon; a job that ended meanwhile is found then.
        print(f"job {job}: the Slurm controller did not answer; taken as running", file=sys.stderr)
        print("running")
    elif state == "COMPLETED":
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
