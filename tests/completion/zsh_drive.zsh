# Completes each line of a table in an interactive zsh on a pseudo-terminal
# (zsh/zpty), as TAB at the line's end does, and compares the words the
# completion adds, sorted, with the table's:
#   zsh -f zsh_drive.zsh COMPLETIONS_DIR SCRATCH_FILE < TABLE
# TABLE: "line|words" rows. The words are caught by a compadd that writes
# them to SCRATCH_FILE before adding them as usual.
zmodload zsh/zpty || exit 1
dir=$1 matches=$2
zpty z zsh -f -i || exit 1
zpty -w z "PS1='' PS2='' RPS1=''; unsetopt beep; fpath=(${(q)dir} \$fpath)"
zpty -w z 'autoload -Uz compinit && compinit -u -D'
# A call that only collects (-O, -A, -D) is the completion's inner work.
zpty -w z 'compadd() { if (( ${@[(I)-[OAD]*]} )); then builtin compadd "$@"; return; fi; local -a m; builtin compadd -O m "$@"; print -rl -- $m >>'${(q)matches}'; builtin compadd "$@"; }'
zpty -w z "zstyle ':completion:*' list no"
# TAB completes, then says so on the terminal: the next keys must not
# arrive while the completion runs (it would stop for them). The quotes
# keep the echo of a command from matching its output.
zpty -w z 'tab() { zle complete-word; print -rn -- "<COMPLE""TED>" >/dev/tty; }'
zpty -w z 'zle -N tab && bindkey "^I" tab'
zpty -w z "print -r RE''ADY"
zpty -r z out '*READY*' || exit 1
failed=0 cases=0
while IFS='|' read -r line expected; do
  [[ -z $line || $line == '#'* ]] && continue
  (( cases++ ))
  : >$matches
  zpty -w -n z "$line"$'\t'
  zpty -r z out '*<COMPLETED>*' ||
    { print -u2 "zsh_test: no answer to '$line'"; exit 1; }
  got=${(j: :)${(ou)${(f)"$(<$matches)"}}}
  zpty -w -n z $'\x15'  # Ctrl-U empties the line
  if [[ $got != $expected ]]; then
    print -ru2 "zsh_test: '$line': expected '$expected', got '$got'"
    failed=1
  fi
done
zpty -d z
(( failed )) && exit 1
print -u2 "zsh_test: $cases completions as expected"
