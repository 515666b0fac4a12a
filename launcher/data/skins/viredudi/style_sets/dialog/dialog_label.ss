name
	DIALOG_LABEL
image_filename
	
image_path
	$HERE
left_justify_text
	1
