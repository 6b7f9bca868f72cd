#!/usr/bin/env python3
"""Writes a synthetic, initialised workflow repository for benchmarks.

    bench/generate_repo.py DEST --workstreams N --patches N [--seed S]

DEST must not exist. The result is what a team's repository looks like after long use: N workstreams, each
with STATUS.md, the four planning documents, a decisions README, an OpenAPI and an AsyncAPI contract and two
JSON Schema files, and N patch files. The documents are the built-in templates from templates/ with their
placeholders filled; the status frontmatter varies as real files do (all three statuses, summaries that need
quoting, `prs` lists, extra keys such as `owner`, `labels` and GitHub issue links), three in five in the layout
that `vrw` writes when it changes a status file, the others as created from the templates and then edited by
hand (flow lists, comments). Every file passes `vrw validate`.
The output depends only on the arguments.
"""

import argparse
import json
import os
import random
import re
import subprocess
import sys
from pathlib import Path

TEMPLATES = Path(__file__).resolve().parent.parent / "templates"

WORDS = (
    "billing export invoice ledger audit search index cache session token login signup profile avatar upload "
    "report dashboard metric alert queue worker retry webhook payment refund tax currency catalog product "
    "inventory order cart checkout shipping address notification email digest schedule calendar import sync "
    "backup archive permission role team workspace comment thread review approval release feature flag"
).split()
STATUSES = ("proposed", "open", "completed")
OWNERS = ("alice", "bob", "carol", "dmitri", "eun-ji", "farah", "goran", "hiro")


def slugify(name: str) -> str:
    return re.sub(r"[^a-z0-9]+", "-", name.lower()).strip("-")


def title_of(name: str) -> str:
    return " ".join(w[:1].upper() + w[1:] for w in re.split(r"[\s_-]+", name) if w)


def camel(slug: str) -> str:
    parts = slug.split("-")
    return parts[0] + "".join(p.capitalize() for p in parts[1:])


def item_id(number: int, width: int) -> str:
    return str(number).rjust(width, "0")


def template(name: str) -> str:
    return (TEMPLATES / name).read_text(encoding="utf-8")


def fill(text: str, pairs: dict) -> str:
    for placeholder, value in pairs.items():
        text = text.replace(placeholder, value)
    return text


def writer_scalar(text: str) -> str:
    """A summary as the status writer puts it: plain where YAML reads it back as written, else quoted."""
    if ": " in text or " #" in text or text[:1] in "-?:,[]{}#&*!|>'\"%@`":
        return "'" + text.replace("'", "''") + "'"
    return text


def frontmatter(rng: random.Random, title: str, number: int) -> str:
    """One status frontmatter, "---\\n" to "---\\n", varied like files that people and `vrw` have edited."""
    status = rng.choice(STATUSES)
    month, day = rng.randint(1, 12), rng.randint(1, 28)
    updated = f"2025-{month:02d}-{day:02d}"
    roll = rng.random()
    if roll < 0.5:
        summary = f"{title} is active and ready for implementation."
    elif roll < 0.8:
        summary = f"{title}: {rng.choice(WORDS)} work #{number} in progress"  # needs quoting
    else:
        summary = f"{title} shipped behind the {rng.choice(WORDS)} flag; follow-up in review."
    prs = [rng.randint(1, 9999) for _ in range(rng.randint(1, 3))] if rng.random() < 0.35 else None
    github = 1000 + number if rng.random() < 0.3 else None
    labels = [rng.choice(WORDS), rng.choice(WORDS)] if rng.random() < 0.2 else None
    owner = rng.choice(OWNERS) if rng.random() < 0.2 else None

    lines = [f"status: {status}", f"summary: {writer_scalar(summary)}", f"updated: {updated}"]
    if rng.random() < 0.6:
        # As `vrw status set` or `vrw github sync` last wrote it: block style, other keys in key order, an empty
        # line before the closing marker.
        if prs is not None:
            lines += ["prs:"] + [f"- {pr}" for pr in prs]
        if github is not None:
            lines += ["github:", "  issue:", f"    id: {4000000000 + number}", f"    number: {github}",
                      f"    url: https://github.com/example/shop/issues/{github}"]
        if labels is not None:
            lines += ["labels:"] + [f"- {label}" for label in labels]
        if owner is not None:
            lines.append(f"owner: {owner}")
        return "---\n" + "\n".join(lines) + "\n\n---\n"
    # As created from the templates, then edited by hand.
    if prs is not None:
        lines.append("prs: [" + ", ".join(map(str, prs)) + "]")
    if labels is not None:
        lines.append("labels: [" + ", ".join(labels) + "]")
    if owner is not None:
        lines.append(f"owner: {owner}  # team lead")
    return "---\n" + "\n".join(lines) + "\n---\n"


def replace_frontmatter(document: str, new_frontmatter: str) -> str:
    end = document.index("\n---\n", 3) + len("\n---\n")
    return new_frontmatter + document[end:]


def openapi(title: str, slug: str) -> str:
    op = camel(slug)
    return f"""openapi: 3.1.1
info:
  title: "{title} API"
  version: 0.1.0
  description: HTTP interface of {title}.
servers:
  - url: https://api.example.com/v1
paths:
  /{slug}:
    get:
      operationId: list{op[0].upper() + op[1:]}
      summary: List {title} items
      parameters:
        - name: cursor
          in: query
          required: false
          schema:
            type: string
      responses:
        "200":
          description: One page of items.
          content:
            application/json:
              schema:
                $ref: "./schemas/{slug}-item.schema.json"
    post:
      operationId: create{op[0].upper() + op[1:]}
      summary: Create a {title} item
      responses:
        "201":
          description: Created.
  /{slug}/{{id}}:
    get:
      operationId: get{op[0].upper() + op[1:]}
      responses:
        "200":
          description: The item.
        "404":
          description: No such item.
"""


def asyncapi(title: str, slug: str) -> str:
    op = camel(slug)
    return f"""asyncapi: 3.0.0
info:
  title: "{title} Events"
  version: 0.1.0
channels:
  {op}Updated:
    address: {slug}.updated
    messages:
      updated:
        payload:
          $ref: "./schemas/{slug}-event.schema.json"
operations:
  on{op[0].upper() + op[1:]}Updated:
    action: receive
    channel:
      $ref: "#/channels/{op}Updated"
"""


def schema(slug: str, part: str, title: str, properties: dict) -> str:
    document = {
        "$schema": "https://json-schema.org/draft/2020-12/schema",
        "$id": f"https://example.com/schemas/{slug}/{slug}-{part}.schema.json",
        "title": f"{title} {part.capitalize()}",
        "type": "object",
        "properties": properties,
        "required": sorted(properties)[:2],
        "additionalProperties": False,
    }
    return json.dumps(document, indent=2) + "\n"


def write(path: Path, text: str) -> None:
    path.write_text(text, encoding="utf-8")


def item_name(rng: random.Random, number: int) -> str:
    return f"{rng.choice(WORDS)} {rng.choice(WORDS)} {number}"


def generate(dest: Path, workstreams: int, patches: int, seed: int) -> None:
    rng = random.Random(seed)
    dest.mkdir(parents=True)
    if subprocess.run(["git", "init", "-q", str(dest)], check=False).returncode != 0:
        (dest / ".git").mkdir()  # without git, a `.git` folder is all that `vrw` looks for
    workflow = dest / "workflow"
    (workflow / "decisions").mkdir(parents=True)
    write(workflow / "decisions" / "README.md", template("workflow/decisions-README.md"))

    documents = {
        name: template(f"workstream/{name}") for name in ("STATUS.md", "spec.md", "ux.md", "plan.md", "tasks.md")
    }
    decisions_readme = template("workstream/decisions-README.md")
    patch_template = template("patch/patch.md")

    folder = workflow / "workstreams"
    folder.mkdir()
    for number in range(1, workstreams + 1):
        name = item_name(rng, number)
        slug, title = slugify(name), title_of(name)
        item = folder / f"{item_id(number, 3)}-{slug}"
        (item / "decisions").mkdir(parents=True)
        (item / "contracts" / "schemas").mkdir(parents=True)
        pairs = {"{{WORKSTREAM_ID}}": item_id(number, 3), "{{WORKSTREAM_SLUG}}": slug,
                 "{{WORKSTREAM_TITLE}}": title, "{{TODAY}}": "2025-01-15"}
        for file_name, text in documents.items():
            filled = fill(text, pairs)
            if file_name == "STATUS.md":
                filled = replace_frontmatter(filled, frontmatter(rng, title, number))
            write(item / file_name, filled)
        write(item / "decisions" / "README.md", fill(decisions_readme, pairs))
        write(item / "contracts" / "openapi.yaml", openapi(title, slug))
        write(item / "contracts" / "asyncapi.yaml", asyncapi(title, slug))
        schemas = item / "contracts" / "schemas"
        write(schemas / f"{slug}-item.schema.json", schema(slug, "item", title, {
            "id": {"type": "string", "format": "uuid"},
            "name": {"type": "string", "minLength": 1},
            "amount": {"type": "number"},
            "tags": {"type": "array", "items": {"type": "string"}},
        }))
        write(schemas / f"{slug}-event.schema.json", schema(slug, "event", title, {
            "id": {"type": "string"},
            "occurredAt": {"type": "string", "format": "date-time"},
            "kind": {"enum": ["created", "updated", "deleted"]},
        }))

    folder = workflow / "patches"
    folder.mkdir()
    for number in range(1, patches + 1):
        name = item_name(rng, number)
        slug, title = slugify(name), title_of(name)
        text = fill(patch_template, {"{{PATCH_ID}}": item_id(number, 4), "{{PATCH_SLUG}}": slug,
                                     "{{PATCH_TITLE}}": title, "{{TODAY}}": "2025-01-15"})
        write(folder / f"{item_id(number, 4)}-{slug}.md", replace_frontmatter(text, frontmatter(rng, title, number)))


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("dest", type=Path)
    parser.add_argument("--workstreams", type=int, required=True)
    parser.add_argument("--patches", type=int, required=True)
    parser.add_argument("--seed", type=int, default=7)
    args = parser.parse_args()
    if args.dest.exists():
        print(f"{args.dest} already exists", file=sys.stderr)
        return 1
    generate(args.dest, args.workstreams, args.patches, args.seed)
    return 0


if __name__ == "__main__":
    sys.exit(main())
