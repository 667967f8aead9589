# Loads the big data set from a make-big.sh database into Django's auth tables, so that its
# admin shows the same users, groups and permissions: users (admin a superuser with PASSWORD,
# the others with no usable password), groups, memberships, permissions (under one content
# type) and the user and group grants. Then makes SESSIONS signed-in sessions of admin and
# writes one line each in bench/http/sessions.lua's format ("sessionid=KEY - - -").
#
#   ZBENCH_DB=django.db python3 load.py BIG.DB PASSWORD SESSIONS LINES-FILE
import os
import sqlite3
import sys

os.environ.setdefault("DJANGO_SETTINGS_MODULE", "zbench.settings")
import django  # noqa: E402

django.setup()
from django.contrib.auth import BACKEND_SESSION_KEY, HASH_SESSION_KEY, SESSION_KEY  # noqa: E402
from django.contrib.auth.models import Permission, User  # noqa: E402
from django.contrib.contenttypes.models import ContentType  # noqa: E402
from django.contrib.sessions.backends.db import SessionStore  # noqa: E402
from django.core.management import call_command  # noqa: E402
from django.db import connection, transaction  # noqa: E402

big, password, sessions, lines_file = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
call_command("migrate", verbosity=0)
src = sqlite3.connect(big)
q = lambda sql: src.execute(sql).fetchall()  # noqa: E731

with transaction.atomic():
    User.objects.create_superuser("admin", "", password)
    cur = connection.cursor()
    cur.executemany(
        "INSERT INTO auth_user (password, is_superuser, username, first_name, last_name, email,"
        " is_staff, is_active, date_joined) VALUES ('!', 0, %s, %s, '', '', 0, 1, %s)",
        [(name, full or "", (date or "2026-01-01") + " 00:00:00")
         for name, full, date in q('SELECT "UserName", "FullName", "CreatedDate" FROM zam_users'
                                   " WHERE \"UserName\" <> 'admin'")],
    )
    cur.executemany("INSERT INTO auth_group (name) VALUES (%s)",
                    q('SELECT "GroupName" FROM zam_groups'))
    ct = ContentType.objects.create(app_label="zam", model="grant")
    cur.executemany(
        "INSERT INTO auth_permission (name, content_type_id, codename) VALUES (%s, %s, %s)",
        [(p[:255], ct.id, p[:100]) for (p,) in q('SELECT "PermissionName" FROM zam_permissions')],
    )
    users = dict(cur.execute("SELECT username, id FROM auth_user").fetchall())
    groups = dict(cur.execute("SELECT name, id FROM auth_group").fetchall())
    perms = dict(cur.execute("SELECT codename, id FROM auth_permission WHERE content_type_id = %s",
                             [ct.id]).fetchall())
    cur.executemany("INSERT INTO auth_user_groups (user_id, group_id) VALUES (%s, %s)",
                    [(users[u], groups[g]) for u, g in
                     q('SELECT "UserName", "GroupName" FROM zam_group_members')
                     if u in users and g in groups])
    cur.executemany("INSERT INTO auth_user_user_permissions (user_id, permission_id) VALUES (%s, %s)",
                    [(users[u], perms[p]) for u, p in
                     q('SELECT "UserName", "Permission" FROM zam_user_permissions')
                     if u in users and p in perms])
    cur.executemany("INSERT INTO auth_group_permissions (group_id, permission_id) VALUES (%s, %s)",
                    [(groups[g], perms[p]) for g, p in
                     q('SELECT "GroupName", "Permission" FROM zam_group_permissions')
                     if g in groups and p in perms])

admin = User.objects.get(username="admin")
with open(lines_file, "w") as out:
    for _ in range(sessions):
        s = SessionStore()
        s[SESSION_KEY] = str(admin.pk)
        s[BACKEND_SESSION_KEY] = "django.contrib.auth.backends.ModelBackend"
        s[HASH_SESSION_KEY] = admin.get_session_auth_hash()
        s.create()
        out.write(f"sessionid={s.session_key} - - -\n")
counts = {t: connection.cursor().execute(f"SELECT COUNT(*) FROM {t}").fetchone()[0]
          for t in ("auth_user", "auth_group", "auth_permission", "auth_user_groups",
                    "auth_user_user_permissions", "auth_group_permissions")}
print("django:", ", ".join(f"{n} {t}" for t, n in counts.items()))
